// Customers, the cashier and money on the fixed clock: goods to bags, patience, the line, conversion at the
// counter, collecting the money stack, and the spawner.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string_view>
#include <vector>

#include "actors_shop_fixture.h"
#include "engine/core/log.h"
#include "fixtures/resource_flows.h"
#include "game/analytics/analytics_controller.h"
#include "game/core/gameplay_events.h"
#include "game/core/strings.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/presentation/feedback.h"
#include "game/ui/main_panel.h"

namespace {

using namespace actors_testing;
namespace G = Tovaro::Gameplay;

// ---- goods to bags ----

// Records, frame by frame, when the stand hands a good over and how many bags the customer holds.
struct DeliveryLog {
  std::vector<float> deliveries;   // clock at each ToyTransportToHolderFinish for the customer
  std::vector<uint64_t> bagFrames; // frame at which each new bag was first seen
  engine::EventToken token = 0;
};

TEST_F(ShopActorsTest, FirstItemComesAfter3Point2SecondsAndEachBecomesABagInItsOwnFrame) {
  MakeStand(5);
  M::Cashier* cashier = MakeCashier();
  auto cashierLine = [cashier] { return cashier->customerQueue.Get(); };
  M::Customer* c = NewCustomer({0, 0, -10}, 3);
  Frames(2);
  ASSERT_EQ(StateOf(c), "CustomerMoveToReciveToyZoneState");

  DeliveryLog log;
  log.token = G::ToyTransportToHolderFinish::OnExecute.Add([&](G::ToyTransportToHolderFinish& e) {
    if (e.ToToyHolder.Get() == c->toyHolder.Get()) log.deliveries.push_back(Now());
  });
  c->transform().SetPosition({0, 0, 0});  // onto the stand's patch
  Frame();
  const float entered = Now();
  int bags = 0;
  StepUntil([&] { return c->bagHolder->Count() == 3; }, 6.0f);
  // Each bag shows up on a frame of its own.
  for (int i = 0; i < 90 && bags < 3; ++i) {
    if (c->bagHolder->Count() > bags) {
      log.bagFrames.push_back(world.clock().frameCount);
      bags = c->bagHolder->Count();
    }
    Frame();
  }
  G::ToyTransportToHolderFinish::OnExecute.Remove(log.token);

  ASSERT_EQ(log.deliveries.size(), 3u);
  // The zone waits 3 s, then 0.2 s before each item; the entry is seen after the physics step of that frame.
  EXPECT_NEAR(log.deliveries[0] - entered, 3.2f, 2.5f / 60.0f);
  EXPECT_NEAR(log.deliveries[1] - log.deliveries[0], 0.2f, 1.5f / 60.0f);
  EXPECT_NEAR(log.deliveries[2] - log.deliveries[1], 0.2f, 1.5f / 60.0f);
  EXPECT_EQ(c->bagHolder->Count(), 3);
  EXPECT_EQ(c->toyHolder->Count(), 0);
  // A fourth item is never handed over: the customer's goods holder reports full.
  RunFor(1.0f);
  EXPECT_EQ(c->bagHolder->Count(), 3);
  EXPECT_EQ(StateOf(c), "CustomerMoveToSendToyZoneState") << "full: off to the line";
  EXPECT_EQ(cashierLine()->GetCustomerIndex(c), 0);
}

TEST_F(ShopActorsTest, ConversionMakesOneBagPerFrameEvenWhenGoodsArriveTogether) {
  M::Customer* c = NewCustomer({0, 0, -10}, 3);
  Frame();
  for (int i = 0; i < 3; ++i) {
    c->toyHolder->Push(NewToy());
    auto* ev = Simulation::Schedule<G::ToyTransportToHolderFinish>(0.0f);
    ev->ToToyHolder = c->toyHolder;
  }
  std::vector<int> counts;
  for (int i = 0; i < 5; ++i) {
    Frame();
    counts.push_back(c->bagHolder->Count());
  }
  // Frame 1 runs the events and starts the routine (one conversion only), then one bag per frame.
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 3, 3}));
}

// The name a customer's machine shows follows the state, a rename of the state while it runs, and a machine made
// anew that has not started yet (no state: no name).
TEST_F(ShopActorsTest, TheMachineShowsTheCurrentStatesNameAsItIsNow) {
  MakeStand(5);
  MakeCashier();
  M::Customer* c = NewCustomer({0, 0, -10});
  Frames(2);
  ASSERT_EQ(StateOf(c), "CustomerMoveToReciveToyZoneState");
  M::CustomerStateMachine* m = c->stateMachine.Get();
  m->_customerMoveToReciveToyZoneState->SetName("Renamed");
  Frame();
  EXPECT_EQ(StateOf(c), "Renamed");
  m->_customerMoveToReciveToyZoneState->SetName("Renamed again");
  Frame();
  EXPECT_EQ(StateOf(c), "Renamed again");
  m->ConfigureStateMachine();
  Frame();
  EXPECT_EQ(StateOf(c), "");
  m->_stateMachine->Run(m->_customerIdleState.get());
  Frame();
  EXPECT_EQ(StateOf(c), "CustomerMoveToReciveToyZoneState");
}

// Walking into other zones on the way (the counter's, the pay zone, the line) raises nothing: only the zone of the
// stand it chose takes a customer on to waiting for goods.
TEST_F(ShopActorsTest, OnlyTheChosenStandsZoneTakesTheCustomerOn) {
  MakeStand(5);
  MakeCashier();
  M::Customer* c = NewCustomer({0, 0, -10});
  Frames(2);
  ASSERT_EQ(StateOf(c), "CustomerMoveToReciveToyZoneState");
  for (glm::vec3 other : {glm::vec3{12, 0, 0}, glm::vec3{8, 0, 0}, glm::vec3{10, 0, 3}}) {
    c->transform().SetPosition(other);
    Frames(3);
    EXPECT_EQ(StateOf(c), "CustomerMoveToReciveToyZoneState") << "at " << other.x << ", " << other.z;
    c->transform().SetPosition({0, 0, -10});
    Frames(3);
  }
  c->transform().SetPosition({0, 0, 0});
  Frames(3);
  EXPECT_EQ(StateOf(c), "CustomerRecieveToyState");
}

// ---- patience ----

struct PatienceCase {
  const char* name;
  float bagAt;  // seconds after the customer starts waiting; < 0: never
  const char* stateAt11s;
};

TEST_F(ShopActorsTest, PatienceOfTenSecondsIsDecidedBeforeTheBagCheck) {
  const PatienceCase cases[] = {
      {"no goods at all: leaves", -1.0f, "CustomerExitFromShopState"},
      {"a bag during the last second does not save the sale", 9.5f, "CustomerExitFromShopState"},
      {"a bag before the last second: keeps waiting for the rest", 8.5f, "CustomerRecieveToyState"},
  };
  MakeStand(0);
  MakeCashier();
  for (const PatienceCase& k : cases) {
    SCOPED_TRACE(k.name);
    M::Customer* c = NewCustomer({0, 0, -10}, 2);
    Frames(2);
    c->transform().SetPosition({0, 0, 0});
    StepUntil([&] { return StateOf(c) == "CustomerRecieveToyState"; }, 1.0f);
    ASSERT_EQ(StateOf(c), "CustomerRecieveToyState");
    const float start = Now();
    bool pushed = false;
    bool sadShown = false;
    int lost = 0;  // announcements that this customer was lost
    engine::Subscription onLost = M::Customer::onLostToPatience.Subscribe([&](M::Customer& who) {
      EXPECT_EQ(&who, c);
      EXPECT_EQ(StateOf(c), "CustomerRecieveToyState") << "announced before its exit begins";
      ++lost;
    });
    while (Now() < start + 11.0f) {
      if (!pushed && k.bagAt >= 0 && Now() >= start + k.bagAt) {
        c->bagHolder->Push(NewBag());
        pushed = true;
      }
      Frame();
      if (StateOf(c) == "CustomerExitFromShopState" && !sadShown) {
        sadShown = true;
        // The face appears the moment it gives up, no earlier than 10 s.
        EXPECT_GE(Now() - start, 10.0f - 1.5f / 60.0f);
        EXPECT_NE(c->emojiPos->transform().childCount(), 0u);
      }
    }
    EXPECT_EQ(StateOf(c), k.stateAt11s);
    EXPECT_EQ(lost, std::string_view(k.stateAt11s) == "CustomerExitFromShopState" ? 1 : 0)
        << "lost once when it leaves, never while it still waits";
    world.Destroy(&c->gameObject());
    Frame();
  }
}

// ---- the counter ----

class CounterTest : public ShopActorsTest {
 protected:
  void SetUp() override {
    ShopActorsTest::SetUp();
    cashier = MakeCashier();
    Frame();
  }
  // What a customer's Transport does with `n` bags: n hidden bags onto the tray and one delivery event.
  void Deliver(int n) {
    for (int i = 0; i < n; ++i) cashier->bagHolder->Push();
    auto* ev = Simulation::Schedule<G::BagTransportToHolderStart>(0.0f);
    ev->ToBagHolder = cashier->bagHolder;
  }
  int Tokens() { return cashier->_tokenController->Holder()->TokensCount(); }
  M::Cashier* cashier = nullptr;
};

TEST_F(CounterTest, StartUpRegistersThePayZoneAndTakesTheCashierSpeed) {
  ASSERT_EQ(shop->customerRecivedZoneList.size(), 1u);
  EXPECT_EQ(shop->customerRecivedZoneList[0].Get(), cashier->bagHolderReceiveZone.Get());
  EXPECT_EQ(shop->cashier.Get(), cashier);
  EXPECT_FLOAT_EQ(cashier->convertingDelay, 1.5f);
  EXPECT_EQ(cashier->bagHolderReceiveZone->_bagHolder.Get(), cashier->bagHolder.Get());
  // A speed upgrade is re-read from the data.
  staff->cashier.speed = 0.8f;
  Simulation::Schedule<G::CashierUpgradeSpeed>(0.0f);
  Frame();
  EXPECT_FLOAT_EQ(cashier->convertingDelay, 0.8f);
}

TEST_F(CounterTest, BagsBecomeAmountTokensAfterTheCashierSpeed) {
  Deliver(3);
  Frame();  // the event runs; the routine counts 3 bags
  const float start = Now();
  StepUntil([&] { return Tokens() > 0; }, 3.0f);
  EXPECT_NEAR(Now() - start, 1.5f, 1.5f / 60.0f);
  // A checkout pays Amount tokens whatever it bought; the tray is empty.
  EXPECT_EQ(Tokens(), 2);
  EXPECT_EQ(cashier->bagHolder->Count(), 0);
  // The tokens carry their controller and their 1-based place on the stack.
  EXPECT_EQ(cashier->_tokenController->Holder()->Item(1)->tokenIndex, 2);
  EXPECT_EQ(cashier->_tokenController->Holder()->Item(1)->controller.Get(), cashier->_tokenController.Get());
}

TEST_F(CounterTest, TwoDeliveriesWithinOneDelayAreCountedByBothRoutines) {
  M::Customer* first = NewCustomer({0, 0, -30});
  M::Customer* second = NewCustomer({5, 0, -30});
  first->cashierHolder = cashier->bagHolder;
  second->cashierHolder = cashier->bagHolder;
  Deliver(2);
  Frame();
  const float start = Now();
  RunFor(0.5f);
  Deliver(1);  // counted 3 by the second routine
  Frame();
  // The first routine (at 1.5 s) removes its 2 bags and pays; the tray still holds the second customer's bag, so
  // neither payment is done yet.
  StepUntil([&] { return Tokens() == 2; }, 2.0f);
  EXPECT_NEAR(Now() - start, 1.5f, 2.0f / 60.0f);
  EXPECT_EQ(cashier->bagHolder->Count(), 1);
  EXPECT_FALSE(first->isCompletedPayment());
  // The second (at 2.0 s) finds one bag where it counted three, removes it and pays its own Amount.
  StepUntil([&] { return Tokens() == 4; }, 2.0f);
  EXPECT_NEAR(Now() - start, 2.0f, 2.0f / 60.0f);
  EXPECT_EQ(cashier->bagHolder->Count(), 0);
  EXPECT_TRUE(first->isCompletedPayment());
  EXPECT_TRUE(second->isCompletedPayment());
}

TEST_F(CounterTest, AnotherHoldersDeliveryIsIgnored) {
  auto* elsewhere = Object("elsewhere")->AddComponent<M::BagHolder>();
  elsewhere->_isUnlimitCapacity = true;
  elsewhere->Push();
  cashier->bagHolder->Push();
  auto* ev = Simulation::Schedule<G::BagTransportToHolderStart>(0.0f);
  ev->ToBagHolder = elsewhere;
  RunFor(3.0f);
  EXPECT_EQ(Tokens(), 0);
  EXPECT_EQ(cashier->bagHolder->Count(), 1);
}

TEST_F(CounterTest, BagsMoveOnlyWhileSomeoneWorksTheCounter) {
  M::Customer* c = NewCustomer({8, 0, -10}, 2);
  c->bagHolder->Push(NewBag());
  c->bagHolder->Push(NewBag());
  c->EnableTransporting(true);
  c->transform().SetPosition({8, 0, 0});  // into the pay zone with its bags
  RunFor(1.0f);
  EXPECT_EQ(c->bagHolder->Count(), 2) << "nobody behind the counter";
  cashier->IsMaxCashier = false;
  MakePlayer({12, 0, 0});
  // The cashier zone sees the player after a physics step; the counter opens the pay zone in that frame's Update,
  // and the zone's routine moves every bag in the next frame.
  Frames(3);
  EXPECT_EQ(c->bagHolder->Count(), 0);
  EXPECT_EQ(cashier->bagHolder->Count(), 2);
}

// The zone answers for a figure standing in it as the figure is now: a cashier marker put on a child of someone
// who has stood there all along counts from the next physics step.
TEST_F(CounterTest, SomeoneStandingBehindTheCounterCountsOnceTheyCarryTheCashierMarker) {
  engine::SceneObject* figure = nullptr;
  {
    engine::BuildScope scope(world);
    figure = Object("figure", {12, 0, 0});
    figure->AddComponent<engine::Rigidbody>(engine::BodyKind::Dynamic);
    figure->AddComponent<engine::CircleCollider>()->radius = 0.3f;
  }
  M::CashierZone* zone = cashier->_cashierZone.Get();
  ASSERT_NE(zone, nullptr);
  RunFor(0.5f);
  EXPECT_FALSE(zone->hasCashier);
  engine::SceneObject* badge = world.CreateObject("badge", &figure->transform());
  Frames(2);
  EXPECT_FALSE(zone->hasCashier) << "a child without the marker";
  badge->AddComponent<M::CashierWorker>();
  Frames(2);
  EXPECT_TRUE(zone->hasCashier);
}

// The same for every way the marker can come into the tree of someone who has stood in the zone, unmarked, for a
// while (the zone keeps its answer for a tree that has not changed): each change alone must be seen.
TEST_F(CounterTest, TheMarkerCountsHoweverItComesIntoTheTreeOfSomeoneStandingThere) {
  struct Tree {
    engine::SceneObject *root, *child, *grandchild, *off, *outside;
  };
  struct Case {
    const char* name;
    std::function<void(Tree&, engine::World&)> change;
  };
  const Case cases[] = {
      {"on the root", [](Tree& t, engine::World&) { t.root->AddComponent<M::CashierWorker>(); }},
      {"on a grandchild", [](Tree& t, engine::World&) { t.grandchild->AddComponent<M::CashierWorker>(); }},
      {"on a new child", [](Tree& t, engine::World& w) {
         w.CreateObject("badge", &t.child->transform())->AddComponent<M::CashierWorker>();
       }},
      {"on a child made first, the marker later", [](Tree& t, engine::World& w) {
         t.outside = w.CreateObject("badge", &t.grandchild->transform());
       }},
      {"a switched-off child that has it switched on", [](Tree& t, engine::World&) {
         t.off->AddComponent<M::CashierWorker>();
         t.off->SetActive(true);
       }},
      {"a marked object given to the tree", [](Tree& t, engine::World&) {
         t.outside->AddComponent<M::CashierWorker>();
         t.outside->transform().SetParent(&t.grandchild->transform());
       }},
      {"a marked child of a switched-off one, switched on", [](Tree& t, engine::World& w) {
         w.CreateObject("badge", &t.off->transform())->AddComponent<M::CashierWorker>();
         t.off->SetActive(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t{};
    {
      engine::BuildScope scope(world);
      t.root = Object("figure", {12, 0, 0});
      t.root->AddComponent<engine::Rigidbody>(engine::BodyKind::Dynamic);
      t.root->AddComponent<engine::CircleCollider>()->radius = 0.3f;
      t.child = Object("arm", {12, 0, 0}, t.root);
      t.grandchild = Object("hand", {12, 0, 0}, t.child);
      t.off = Object("pocket", {12, 0, 0}, t.root);
      t.off->SetActive(false);
      t.outside = Object("elsewhere", {-20, 0, 0});
    }
    M::CashierZone* zone = cashier->_cashierZone.Get();
    ASSERT_NE(zone, nullptr);
    RunFor(0.5f);
    ASSERT_FALSE(zone->hasCashier);
    c.change(t, world);
    Frames(2);
    if (std::string_view(c.name) == "on a child made first, the marker later") {
      EXPECT_FALSE(zone->hasCashier) << "a child without the marker";
      t.outside->AddComponent<M::CashierWorker>();
      Frames(2);
    }
    EXPECT_TRUE(zone->hasCashier);
    // Walks off (the flag falls as it leaves) and goes.
    t.root->transform().SetPosition({-30, 0, 0});
    Frames(2);
    EXPECT_FALSE(zone->hasCashier);
    const bool outsideGoesWithIt = t.outside->transform().IsChildOf(&t.root->transform());
    world.DestroyImmediate(t.root);
    if (!outsideGoesWithIt) world.DestroyImmediate(t.outside);
    Frames(1);
  }
}

TEST_F(CounterTest, IsMaxCashierKeepsThePayZoneShut) {
  cashier->IsMaxCashier = true;
  M::Customer* c = NewCustomer({8, 0, -10}, 1);
  c->bagHolder->Push(NewBag());
  c->EnableTransporting(true);
  c->transform().SetPosition({8, 0, 0});
  MakePlayer({12, 0, 0});
  RunFor(1.0f);
  EXPECT_EQ(c->bagHolder->Count(), 1);
}

// ---- the line ----

TEST_F(CounterTest, TheLineMovesUpWhenTheHeadPays) {
  M::CustomerQueue* q = cashier->customerQueue.Get();
  M::Customer* a = NewCustomer({0, 0, -30});
  M::Customer* b = NewCustomer({2, 0, -30});
  M::Customer* d = NewCustomer({4, 0, -30});
  for (M::Customer* c : {a, b, d}) q->Push(c);
  ExpectVec(q->GetFirstPos(), {8, 0, 0}, "head");
  ExpectVec(q->GetQueuePos(), {6, 0, 0}, "last place");
  EXPECT_EQ(q->GetCustomerIndex(d), 2);
  q->Pop();
  EXPECT_EQ(q->GetFirstCustomer(), b);
  EXPECT_EQ(q->GetCustomerIndex(b), 0);
  EXPECT_EQ(q->GetCustomerIndex(d), 1);
  EXPECT_EQ(q->GetCustomerIndex(a), -1);
  // A customer destroyed while queueing leaves its place too.
  world.Destroy(&b->gameObject());
  Frame();
  EXPECT_EQ(q->GetCustomerIndex(d), 0);
  // Also one destroyed at once between two questions (no frame between them), and one whose memory a newcomer
  // may take over: places are those of the live customers only.
  M::Customer* e = NewCustomer({6, 0, -30});
  q->Push(e);
  EXPECT_EQ(q->GetCustomerIndex(e), 1);
  world.DestroyImmediate(&d->gameObject());
  EXPECT_EQ(q->GetCustomerIndex(e), 0);
  EXPECT_EQ(q->Count(), 1);
  world.DestroyImmediate(&e->gameObject());
  M::Customer* f = NewCustomer({8, 0, -30});
  EXPECT_EQ(q->GetCustomerIndex(f), -1);
  EXPECT_EQ(q->GetFirstCustomer(), nullptr);
  q->Push(f);
  EXPECT_EQ(q->GetCustomerIndex(f), 0);
  // A hint is only where to look first: the answer stays the first place, a customer listed twice included.
  M::Customer* g = NewCustomer({10, 0, -30});
  q->Push(g);
  q->Push(f);
  EXPECT_EQ(q->GetCustomerIndex(g, 1), 1);
  EXPECT_EQ(q->GetCustomerIndex(g, 0), 1);
  EXPECT_EQ(q->GetCustomerIndex(f, 2), 0);
  EXPECT_EQ(q->GetCustomerIndex(f, 7), 0);
  q->Pop();
  EXPECT_EQ(q->GetCustomerIndex(f, 1), 1);
  EXPECT_EQ(q->GetCustomerIndex(g, -1), 0);
}

// Each case changes one thing a place in the line depends on after every place was asked once: the head, the
// organizer or its editor values, or the figure of the first customer template (which the line keeps, measured
// once per template name). The places asked again must be those worked out from scratch, bit for bit (a -0 head
// included).
class LinePlacesTest;
struct PlaceChange {
  const char* name;
  std::function<void(M::CustomerQueue&, LinePlacesTest&)> change;
};

class LinePlacesTest : public CounterTest, public testing::WithParamInterface<PlaceChange> {
 public:
  engine::SceneObject* NewObject(const char* name, glm::vec3 at) { return Object(name, at); }
  engine::World& World() { return world; }
  MarketModel& Market() { return *market; }
};

TEST_P(LinePlacesTest, APlaceAskedAgainIsWorkedOutAnewAfterAnyChangeItDependsOn) {
  engine::Templates::Register("tall customer", [](engine::World& w) {
    engine::SceneObject* root = BuildCustomer(w);
    root->transform().SetLocalScale({0.5f, 2.0f, 0.75f});
    root->AddComponent<engine::MeshRenderer>(engine::MeshId::Box);
    return root;
  });
  M::CustomerQueue* q = cashier->customerQueue.Get();
  // Every editor value counts: three to a row, two rows to a layer, three layers, a gap on every axis.
  auto& organizer = *q->_customerHolderModel.organizer;
  organizer._col = 3;
  organizer._row = 2;
  organizer._page = 2;
  organizer._offset = {-1.0f, 0.5f, 0.25f};
  auto fresh = [&](int32_t i) {
    engine::SceneObject* first = q->_customerHolderModel.firstItemPosition.Get();
    const glm::vec3 head = first ? first->transform().position() : q->transform().position();
    const auto measure = Tovaro::Utility::MeasureTemplate(market->customerFactory.front()->customer);
    return q->_customerHolderModel.organizer->Get3DGridPositionAtIndex(measure.bounds, head, i);
  };
  auto expectFresh = [&](const char* when) {
    for (int32_t i = 0; i < 20; ++i) {
      const glm::vec3 got = q->GetQueuePos(i), want = fresh(i);
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want[k])) << when << " place " << i;
    }
  };
  expectFresh("before");
  GetParam().change(*q, *this);
  expectFresh("after");
  expectFresh("kept");
}

INSTANTIATE_TEST_SUITE_P(
    EveryInput, LinePlacesTest,
    testing::Values(
        PlaceChange{"HeadMoved",
                    [](M::CustomerQueue& q, LinePlacesTest&) {
                      q._customerHolderModel.firstItemPosition->transform().SetPosition({8.5f, 0.25f, -1.0f});
                    }},
        PlaceChange{"HeadToMinusZero",
                    [](M::CustomerQueue& q, LinePlacesTest&) {
                      q._customerHolderModel.firstItemPosition->transform().SetPosition({-0.0f, -0.0f, -0.0f});
                    }},
        PlaceChange{"CounterMovedWithItsHead",
                    [](M::CustomerQueue& q, LinePlacesTest&) { q.transform().parent()->SetPosition({3.0f, 0.0f, 4.0f}); }},
        PlaceChange{"HeadOnAnotherObject",
                    [](M::CustomerQueue& q, LinePlacesTest& t) {
                      q._customerHolderModel.firstItemPosition = t.NewObject("other head", {-5.0f, 1.0f, 2.0f});
                    }},
        PlaceChange{"HeadGoneSoTheLineItself",
                    [](M::CustomerQueue& q, LinePlacesTest& t) {
                      engine::SceneObject* head = t.NewObject("short-lived head", {-5.0f, 1.0f, 2.0f});
                      q._customerHolderModel.firstItemPosition = head;
                      q.GetQueuePos(3);
                      q.transform().SetPosition({1.0f, 2.0f, 3.0f});
                      t.World().DestroyImmediate(head);
                    }},
        PlaceChange{"Columns", [](M::CustomerQueue& q, LinePlacesTest&) { q._customerHolderModel.organizer->_col = 4; }},
        PlaceChange{"Rows", [](M::CustomerQueue& q, LinePlacesTest&) { q._customerHolderModel.organizer->_row = 3; }},
        PlaceChange{"Layers", [](M::CustomerQueue& q, LinePlacesTest&) { q._customerHolderModel.organizer->_page = 1; }},
        PlaceChange{"OffsetX",
                    [](M::CustomerQueue& q, LinePlacesTest&) { q._customerHolderModel.organizer->_offset.x = -1.5f; }},
        PlaceChange{"OffsetY",
                    [](M::CustomerQueue& q, LinePlacesTest&) { q._customerHolderModel.organizer->_offset.y = 0.75f; }},
        PlaceChange{"OffsetZ",
                    [](M::CustomerQueue& q, LinePlacesTest&) { q._customerHolderModel.organizer->_offset.z = 2.0f; }},
        PlaceChange{"AnotherOrganizerWithOtherValues",
                    [](M::CustomerQueue& q, LinePlacesTest&) {
                      auto other = std::make_shared<Tovaro::Utility::CharacterOrganizer>(*q._customerHolderModel.organizer);
                      other->_offset = {-0.75f, 0.0f, 0.0f};
                      q._customerHolderModel.organizer = other;
                    }},
        PlaceChange{"FigureOfAnotherTemplate",
                    [](M::CustomerQueue&, LinePlacesTest& t) { t.Market().customerFactory.front()->customer = "tall customer"; }},
        PlaceChange{"FigureOfAnotherFirstFactory",
                    [](M::CustomerQueue&, LinePlacesTest& t) {
                      auto cf = std::make_shared<Tovaro::Factory::CustomerFactory>();
                      cf->customer = "tall customer";
                      auto& list = t.Market().customerFactory;
                      list.insert(list.begin(), cf);
                    }}),
    [](const testing::TestParamInfo<PlaceChange>& info) { return std::string(info.param.name); });

TEST_F(ShopActorsTest, QueueingCustomersWalkUpOnePlaceEachWhenTheHeadLeaves) {
  M::Cashier* cashier = MakeCashier();
  Frame();
  M::CustomerQueue* q = cashier->customerQueue.Get();
  std::vector<M::Customer*> line;
  for (int i = 0; i < 3; ++i) {
    M::Customer* c = NewCustomer(q->GetQueuePos(i), 1);
    c->bagHolder->Push(NewBag());  // nobody works the counter: the head keeps it
    // Straight into the line, as MoveToSendToyZone would have left it.
    c->stateMachine->_stateMachine->SetCurrentState(c->stateMachine->_customerMoveToSendToyZoneState.get());
    line.push_back(c);
    Frames(2);
  }
  // Nobody ever moves (no navigation here): each stands at its own place, only the head at the head position.
  Frames(3);
  EXPECT_EQ(StateOf(line[0]), "CustomerSendToyState");
  EXPECT_EQ(StateOf(line[1]), "CustomerQueueState");
  EXPECT_EQ(StateOf(line[2]), "CustomerQueueState");
  auto* third = line[2]->stateMachine->_customerQueueState.get();
  EXPECT_EQ(third->indexinQueue, 2);
  q->Pop();  // the head has paid
  Frames(2);
  EXPECT_EQ(line[1]->stateMachine->_customerQueueState->indexinQueue, 0);
  EXPECT_EQ(third->indexinQueue, 1);
  // The second reaches the head position only once it stands there.
  line[1]->transform().SetPosition(q->GetFirstPos());
  Frames(3);
  EXPECT_EQ(StateOf(line[1]), "CustomerSendToyState");
  EXPECT_EQ(StateOf(line[2]), "CustomerQueueState");
}

// ---- the money stack ----

class MoneyStackTest : public CounterTest {
 protected:
  void SetUp() override {
    CounterTest::SetUp();
    stack = cashier->_tokenController->Holder();
    zone = stack->gameObject().GetComponent<M::TokenHohlderZone>();
  }
  void AddTokens(int n) {
    for (int i = 0; i < n; ++i) cashier->_tokenController->RegisterToken(market->tokenFactory->Create());
  }
  M::TokenHolder* stack = nullptr;
  M::TokenHohlderZone* zone = nullptr;
};

TEST_F(MoneyStackTest, EntryCreditsTheWholeStackAtOnceThenRowsFly) {
  AddTokens(10);
  Frame();
  const int64_t before = Balance();
  std::vector<engine::Ref<M::TokenInstance>> tokens(stack->GetTokenList().begin(), stack->GetTokenList().end());
  M::Player* player = MakePlayer({10, 0, 3});
  Frame();  // the physics step sees the entry
  // Credited in full before any animation: 10 tokens of 50.
  EXPECT_EQ(Balance(), before + 500);
  EXPECT_EQ(stack->TokensCount(), 0);
  EXPECT_TRUE(zone->isInZone);
  // Full rows of 4 (2 x 2 per layer), one every 0.04 s: the top token of each row jumps, the other three go at once;
  // then the two left over jump one by one. A jump lasts 0.2 s.
  RunFor(0.1f);
  int alive = 0;
  for (auto& t : tokens) alive += bool(t);
  EXPECT_EQ(alive, 10 - 6);
  RunFor(1.0f);
  for (auto& t : tokens) EXPECT_FALSE(t) << "every token has flown to the player";
  (void)player;
}

TEST_F(MoneyStackTest, TheCollectTextShowsFiftyPerTokenThenRisesFadesAndGoes) {
  engine::Templates::Register("feedback", [](engine::World& w) {
    engine::SceneObject* o = w.CreateObject("feedback");
    auto* rect = o->AddComponent<engine::RectTransform>();
    auto* label = o->AddComponent<engine::Label>();
    auto* f = o->AddComponent<M::TokenCollectFeedback>();
    f->_tokenText = label;
    f->_tokenTextObj = o;
    f->_rectTransform = rect;
    f->finalPosition = 200.0f;
    return o;
  });
  auto* manager = Object("feedback manager")->AddComponent<M::FeedBackManager>();
  manager->_collectFeedback = "feedback";
  market->feedBackManager = manager;
  // Tokens worth 20 each: the text still counts 50 per token, while the balance gets their worth.
  AddTokens(3);
  for (auto& t : stack->GetTokenList())
    t->currency = Nubra::Economy::Economy::CreateCurrencyInstance(
        Nubra::Economy::Configuration::Load().GetCurrency("big"), 20);
  MakePlayer({10, 0, 3});
  RunFor(0.2f);
  EXPECT_EQ(Balance(), 60);
  auto shown = world.FindObjectsOfType<M::TokenCollectFeedback>();
  ASSERT_EQ(shown.size(), 1u);
  engine::Ref<M::TokenCollectFeedback> text(shown[0]);
  EXPECT_EQ(shown[0]->_tokenText->text, "+150");
  RunFor(0.9f);
  EXPECT_NEAR(text->_rectTransform->anchoredPosition.y, 200.0f, 1.0f) << "risen in 1 s";
  EXPECT_LT(text->_tokenText->color.a, 0.05f) << "faded from 0.5 s to 1 s";
  RunFor(0.6f);
  EXPECT_FALSE(text) << "gone 0.5 s after the fade";
  // Standing on: a new token is collected without a new text.
  AddTokens(1);
  RunFor(0.2f);
  EXPECT_TRUE(world.FindObjectsOfType<M::TokenCollectFeedback>().empty());
}

TEST_F(MoneyStackTest, StandingOnTheStackCollectsEachNewTokenWithin50Milliseconds) {
  // Every credit is reported as income, the tokens taken while standing on too: the records add up to the balance.
  fixtures::ResourceFlows flows;
  Nubra::Analytics::AnalyticsController::SubscribeAnalytics(flows);
  const int64_t start = Balance();
  AddTokens(1);
  MakePlayer({10, 0, 3});
  RunFor(0.5f);  // collected at once, the fly-in done, the continuous collection running
  const int64_t before = Balance();
  AddTokens(1);
  const float added = Now();
  StepUntil([&] { return stack->TokensCount() == 0; }, 1.0f);
  EXPECT_LE(Now() - added, 0.05f + 1.5f / 60.0f);
  EXPECT_EQ(Balance(), before + 50);
  AddTokens(2);
  RunFor(0.3f);
  Nubra::Analytics::AnalyticsController::ResetForTests();
  int64_t reported = 0;
  for (const std::string& line : flows.lines) {
    EXPECT_EQ(line.rfind("got income ", 0), 0u) << line;
    reported += std::stoll(line.substr(line.rfind(' ') + 1));
  }
  EXPECT_EQ(flows.lines.size(), 4u) << "one report on entry, one per token taken while standing on";
  EXPECT_EQ(reported, Balance() - start);
}

TEST_F(MoneyStackTest, ABalanceNearItsMaxTakesLessAndTheIncomeRecordsSayWhatItTook) {
  using Nubra::Economy::Economy;
  fixtures::ResourceFlows flows;
  Nubra::Analytics::AnalyticsController::SubscribeAnalytics(flows);
  auto other = Nubra::Economy::Configuration::Load().GetCurrency("other");  // Max 1000
  Economy::IncrementBalance(Economy::CreateCurrencyInstance(other, 960));
  auto balance = [] { return Economy::GetPlayerBalance("other")->Balance; };
  AddTokens(3);
  for (auto& t : stack->GetTokenList()) t->currency = Economy::CreateCurrencyInstance(other, 20);
  MakePlayer({10, 0, 3});
  RunFor(0.5f);
  EXPECT_EQ(balance(), 1000) << "60 credited, 40 taken";
  AddTokens(1);  // taken while standing on, at the Max: nothing is added
  StepUntil([&] { return stack->TokensCount() == 0; }, 1.0f);
  EXPECT_EQ(balance(), 1000);
  Nubra::Analytics::AnalyticsController::ResetForTests();
  ASSERT_EQ(flows.lines.size(), 1u) << "a credit that added nothing is not income";
  EXPECT_EQ(flows.lines[0].rfind("got income ", 0), 0u) << flows.lines[0];
  EXPECT_EQ(flows.lines[0].substr(flows.lines[0].size() - 9), " other 40") << flows.lines[0];
}

TEST_F(MoneyStackTest, AnEmptyStackOnEntryStartsNoCollection) {
  MakePlayer({10, 0, 3});
  RunFor(0.3f);
  AddTokens(2);
  RunFor(1.0f);
  EXPECT_EQ(stack->TokensCount(), 2) << "collected only after the player leaves and enters again";
  EXPECT_EQ(Balance(), 0);
}

TEST_F(MoneyStackTest, LeavingStopsTheCollection) {
  AddTokens(1);
  M::Player* player = MakePlayer({10, 0, 3});
  RunFor(0.5f);
  player->transform().SetPosition({30, 0, 30});
  RunFor(0.2f);
  EXPECT_FALSE(zone->isInZone);
  const int64_t before = Balance();
  AddTokens(3);
  RunFor(1.0f);
  EXPECT_EQ(stack->TokensCount(), 3);
  EXPECT_EQ(Balance(), before);
}

// ---- the HUD money counter ----

TEST_F(ShopActorsTest, MoneyCounterShowsTheBalanceInTheNumberFormAndIgnoresOtherCurrencies) {
  // The counter reads "moneycurrency"; this catalogue has "big" and "other", so add the real id to it.
  Nubra::Economy::Configuration::SetInstanceForTests(Nubra::Economy::Configuration::FromJson(nlohmann::json::parse(R"({
    "EconomyItems": [
      {"Type": "CURRENCY", "Id": "moneycurrency", "Name": "Money", "Initial": 0, "Max": 30000000, "Infinite": false},
      {"Type": "CURRENCY", "Id": "other", "Name": "Other", "Initial": 0, "Max": 30000000, "Infinite": false}
    ],
    "EconomyExchangeItems": []
  })"), "hud-catalogue.json"));
  Nubra::Economy::Economy::ResetForTests();
  engine::SceneObject* panel = Object("panel");
  engine::SceneObject* text = Object("money text", {}, panel);
  text->AddComponent<engine::Label>();
  panel->AddComponent<Tovaro::UI::MainPanel>()->moneyTxt = text;
  Frame();
  auto label = [&] { return text->GetComponent<engine::Label>()->text; };
  EXPECT_EQ(label(), "0");
  auto add = [](const char* id, int amount) {
    Nubra::Economy::Economy::IncrementBalance(Nubra::Economy::Economy::CreateCurrencyInstance(
        Nubra::Economy::Configuration::Load().GetCurrency(id), amount));
  };
  const struct {
    int add;
    const char* shows;
  } steps[] = {{999, "999"}, {501, "1.5K"}, {1998500, "2.0M"}};
  for (const auto& s : steps) {
    add("moneycurrency", s.add);
    EXPECT_EQ(label(), s.shows);
  }
  add("other", 5);
  EXPECT_EQ(label(), "2.0M") << "another currency leaves the counter alone";
}

// ---- the spawner ----

TEST_F(ShopActorsTest, SpawnerWaitsForAPayZoneAndKeepsToItsLimit) {
  MakeStand(0);
  auto* spawner = Object("spawner")->AddComponent<M::CustomerSpawner>();
  spawner->createTime = 1.0f;
  spawner->total = 2;
  spawner->xpos = 3.0f;
  spawner->Initialized(shop);
  RunFor(5.0f);
  EXPECT_EQ(spawner->AliveCount(), 0) << "no customer before the shop has a pay zone";
  MakeCashier();
  const float registered = Now();
  StepUntil([&] { return spawner->AliveCount() == 1; }, 2.0f);
  EXPECT_LE(Now() - registered, 1.0f + 1.5f / 60.0f);
  // Placed at the spawn point with its x replaced.
  ExpectVec(spawner->_customersList[0]->transform().position(), {3, 0, -20}, "spawned at");
  RunFor(6.0f);
  EXPECT_EQ(spawner->AliveCount(), 2);
  // Leaving frees a place; a customer the spawner did not make changes nothing.
  M::Customer* stranger = NewCustomer({0, 0, -30});
  spawner->RemoveFromList(stranger);
  EXPECT_EQ(spawner->AliveCount(), 2);
  spawner->RemoveFromList(spawner->_customersList[0].Get());
  EXPECT_EQ(spawner->AliveCount(), 1);
  RunFor(1.1f);
  EXPECT_EQ(spawner->AliveCount(), 2);
}

TEST_F(ShopActorsTest, SpawnerWithTotalZeroMakesNoOne) {
  MakeCashier();
  MakeStand(3);
  auto* spawner = Object("spawner")->AddComponent<M::CustomerSpawner>();
  spawner->createTime = 0.5f;
  spawner->total = 0;
  spawner->Initialized(shop);
  RunFor(3.0f);
  EXPECT_EQ(spawner->AliveCount(), 0);
  spawner->AddTotalCustomer(1);
  RunFor(0.6f);
  EXPECT_EQ(spawner->AliveCount(), 1);
}

}  // namespace
