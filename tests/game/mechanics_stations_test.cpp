// Stations and shops: unpacking and the stand stock rule, hand-over to customers, shop registration and lookups,
// box production onto shelves.
#include <gtest/gtest.h>

#include "engine/scene/world.h"
#include "game/core/gameplay_events.h"
#include "game/mechanics/stations.h"
#include "mechanics_fixture.h"

namespace {

using namespace mechanics_testing;
using M::BoxType;
using M::StandType;
namespace G = Tovaro::Gameplay;

// Stands in for the customer side: it keeps the shop it was started with and adds up the customers
// that the stands ask for.
class FakeSpawner : public engine::Component, public ICustomerSpawner {
 public:
  Shop* initializedWith = nullptr;
  int total = 0;
  void Initialized(Shop* shop) override { initializedWith = shop; }
  void AddTotalCustomer(int32_t count) override { total += count; }
};

class FakeHire : public engine::Component, public IWorkerHire {
 public:
  Shop* initializedWith = nullptr;
  void Initialized(Shop* shop) override { initializedWith = shop; }
};

// Unlike the two fakes above this is no component. The shop holds it through a shared pointer.
struct FakeUpgrades : IShopUpgradeSystem {
  int calls = 0;
  void Initialized() override { ++calls; }
};

class StationTest : public MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    Object("ticker")->AddComponent<EventTicker>();
    // There is no entry for either kind of shoe, which the registration test uses to check what
    // happens to a type the shop does not list.
    shop = MakeShop({BoxType::Toy, BoxType::None});
  }

  // Makes one entry per type, in the order given, with both station lists empty. The stations fill
  // them when they register.
  Shop* MakeShop(std::initializer_list<BoxType> entries) {
    Shop* s = Object("shop")->AddComponent<Shop>();
    for (BoxType t : entries) s->workerZoneList.push_back(WorkerZone{t, {}, {}});
    return s;
  }

  // A straight stand with its two holders and zones, wired as the level wires one, woken together.
  M::Stand* MakeStand(BoxType type, int boxCapacity, int displayCapacity, glm::vec3 at = glm::vec3(0.0f),
                      bool unlocked = true) {
    engine::BuildScope scope(world);
    engine::SceneObject* root = Object("stand", at);
    auto* stand = root->AddComponent<M::Stand>();
    stand->boxHolder = MakeBoxHolder("boxes", boxCapacity, at, root);
    auto* goods = Object("goods", at, root)->AddComponent<M::ToyHolder>();
    goods->capacity = displayCapacity;
    goods->_toyHolderModel.organizerXMode = Organizer(1, 8, 1);
    stand->_toyHolder = goods;
    engine::SceneObject* drop = Object("drop", at + glm::vec3(0, 0, 2), root);
    drop->AddComponent<engine::BoxCollider>()->isTrigger = true;
    stand->boxHolderReceiveZone = drop->AddComponent<M::BoxHolderReceiveZone>();
    engine::SceneObject* take = Object("take", at + glm::vec3(0, 0, -2), root);
    take->AddComponent<engine::BoxCollider>()->isTrigger = true;
    stand->toySendHolderZone = take->AddComponent<M::ToyHolderZoneSend>();
    // This is the fixture's shop, even in a test that makes another one with MakeShop.
    stand->_shop = shop;
    stand->_standType = StandType::StraightXMode;
    stand->_boxType = type;
    // Decides whether the stand counts as present from the beginning. An unlocked stand adds its 2
    // customers to the spawner at start, a locked one adds none.
    stand->isUnlocked = unlocked;
    stand->addCustomerCount = 2;
    return stand;
  }

  // What a carrier's hand-over does: the box goes hidden into the stand's holder with both notices, and the
  // arrival is announced.
  void Drop(M::Stand& stand, int n = 1) {
    for (int i = 0; i < n; ++i) {
      M::BoxInstance* box = NewBox();
      box->gameObject().SetActive(false);
      stand.boxHolder->Push(box);
      // Push changes the list and this notice changes FakeListCount, on which the stock rule
      // works. Leaving it out would make the stand look emptier than it is.
      stand.boxHolder->pushAction.Invoke();
      // The fields are filled in after scheduling. That works because the event runs in a later
      // frame and not inside Schedule.
      auto* ev = Simulation::Schedule<G::BoxTransportToHolderStart>(0.0f);
      ev->paper = box;
      ev->ToBoxHolder = stand.boxHolder;
    }
  }

  // The new holder accepts goods at once; a test that needs it closed calls SetCanPush(false).
  M::ToyHolder* MakeCustomerHolder(int capacity) {
    auto* h = Object("customer goods")->AddComponent<M::ToyHolder>();
    h->capacity = capacity;
    return h;
  }

  Shop* shop = nullptr;
};

TEST_F(StationTest, StartWiresTheStandAndRegistersIt) {
  auto* spawner = Object("spawner")->AddComponent<FakeSpawner>();
  // Set before the first frame, because the stands report their customers when they start.
  shop->customerSpawner = spawner;
  M::Stand* stand = MakeStand(BoxType::GirlShoe, 4, 4);
  M::Stand* locked = MakeStand(BoxType::GirlShoe, 4, 4, {5, 0, 0}, false);
  Frame();
  EXPECT_EQ(stand->boxHolder->boxType, BoxType::GirlShoe);
  EXPECT_EQ(stand->_toyHolder->standType, StandType::StraightXMode);
  EXPECT_EQ(stand->boxHolderReceiveZone->_boxHolder.Get(), stand->boxHolder.Get());
  EXPECT_EQ(stand->toySendHolderZone->_transporter.Get(), stand);
  EXPECT_EQ(stand->_shopItemFactory, market->girlShoeFactory);
  // Two stands with 2 customers each would make 4, so the locked one has added nothing, although
  // it is listed with the shop below.
  EXPECT_EQ(spawner->total, 2) << "only the stand present from the beginning brings customers";
  ASSERT_EQ(shop->customerSendZoneList.size(), 2u);
  EXPECT_EQ(shop->customerSendZoneList[1].Get(), locked);
  // No entry for girl shoes: only the None entry lists them.
  EXPECT_EQ(shop->GetSendList(BoxType::GirlShoe), nullptr);
  ASSERT_NE(shop->GetSendList(BoxType::None), nullptr);
  EXPECT_EQ(shop->GetSendList(BoxType::None)->size(), 2u);
}

TEST_F(StationTest, ItemFactoryFollowsTheBoxType) {
  // No frame runs in this test, so nothing but the assignments in the loop sets the type that
  // counts.
  M::Stand* stand = MakeStand(BoxType::Toy, 4, 4);
  const std::pair<BoxType, std::shared_ptr<Tovaro::Factory::ShopItemFactory>> cases[] = {
      {BoxType::BoyShoe, market->boyShoeFactory},
      {BoxType::GirlShoe, market->girlShoeFactory},
      {BoxType::Toy, market->toyFactory},
      {BoxType::None, market->toyFactory},
  };
  for (const auto& [type, factory] : cases) {
    // The choice follows the holder's current type. The stand's own _boxType stays Toy throughout,
    // and a holder without a type falls back to the toy factory.
    stand->boxHolder->boxType = type;
    EXPECT_EQ(stand->GetItemFactory(), factory) << int(type);
  }
}

TEST_F(StationTest, BoxesAreUnpackedOnePerFrame) {
  M::Stand* stand = MakeStand(BoxType::Toy, 10, 10);
  Counter started, stopped;
  stand->OnStartConverting.Add(started.Fn());
  stand->OnStopConverting.Add(stopped.Fn());
  Frame();
  // All three arrivals are scheduled for the same frame, so the second and third find the stand
  // already converting.
  Drop(*stand, 3);
  Frame();  // the arrival runs; unpacking waits a frame before each box
  EXPECT_TRUE(stand->_converting);
  EXPECT_EQ(stand->_toyHolder->Count(), 0);
  Frame();
  EXPECT_EQ(stand->_toyHolder->Count(), 1);
  EXPECT_EQ(stand->boxHolder->Count(), 2);
  Frame();
  EXPECT_EQ(stand->_toyHolder->Count(), 2);
  // One frame for the third box, and the rest for the loop to find the holder empty and stop.
  Frames(3);
  EXPECT_EQ(stand->_toyHolder->Count(), 3);
  EXPECT_EQ(stand->boxHolder->Count(), 0);
  EXPECT_FALSE(stand->_converting);
  // Three arrivals but one start and one stop: the notices frame the whole run and not the single
  // box.
  EXPECT_EQ(started.n, 1);
  EXPECT_EQ(stopped.n, 1);
  EXPECT_EQ(stand->boxHolder->FakeListCount, 3) << "unpacking raises no notice";
  // A box for another holder does not start anything.
  auto* ev = Simulation::Schedule<G::BoxTransportToHolderStart>(0.0f);
  ev->ToBoxHolder = MakeBoxHolder("elsewhere", 3);
  Frame();
  EXPECT_FALSE(stand->_converting);
}

TEST_F(StationTest, StockRuleCountsWaitingBoxesAndGoodsOnDisplay) {
  M::Stand* stand = MakeStand(BoxType::Toy, 4, 2);
  Frame();
  // FakeListCount reaches 4, the capacity, and stays there while two boxes turn into goods.
  // Splitting the stock into 2 shown and 2 waiting does not make room.
  Drop(*stand, 4);
  Frames(6);
  EXPECT_EQ(stand->_toyHolder->Count(), 2);
  EXPECT_EQ(stand->boxHolder->Count(), 2);
  EXPECT_TRUE(stand->boxHolder->ReachMaxBox()) << "2 shown + 2 waiting: a fifth box is refused";

  M::ToyHolder* customer = MakeCustomerHolder(3);
  // The sale takes the stock from 4 to 3, so ReachMaxBox turns false at once, before a waiting box
  // moves up.
  stand->Transport(customer);
  EXPECT_EQ(customer->Count(), 1);
  EXPECT_FALSE(stand->boxHolder->ReachMaxBox()) << "after a sale there is room for one";
  Frames(2);
  EXPECT_EQ(stand->_toyHolder->Count(), 2) << "a waiting box fills the gap";
  EXPECT_EQ(stand->boxHolder->Count(), 1);

  // Even with no box waiting, a full display counts against the box holder.
  M::Stand* small = MakeStand(BoxType::Toy, 2, 2, {6, 0, 0});
  Frame();
  Drop(*small, 2);
  Frames(4);
  // The list is empty but FakeListCount is 2 of 2, so the holder still refuses boxes until goods
  // are sold.
  EXPECT_EQ(small->boxHolder->Count(), 0);
  EXPECT_TRUE(small->boxHolder->ReachMaxBox());
}

TEST_F(StationTest, WaitingBoxesStayWhileTheDisplayIsFullThenGoOnePerFrame) {
  M::Stand* stand = MakeStand(BoxType::Toy, 10, 2);
  Frame();
  Drop(*stand, 5);
  Frames(10);
  EXPECT_EQ(stand->_toyHolder->Count(), 2);
  EXPECT_EQ(stand->boxHolder->Count(), 3);
  // The flag has to stay set with the display full. No new arrival follows in this test, so a loop
  // that had ended would leave the gaps below unfilled.
  EXPECT_TRUE(stand->_converting) << "it keeps polling with the boxes waiting";
  M::ToyHolder* customer = MakeCustomerHolder(5);
  stand->Transport(customer);
  stand->Transport(customer);
  // Both sales happen within one frame and the refill comes with the next ones: 0 shown and 3
  // waiting, then 1 and 2, then 2 and 1.
  EXPECT_EQ(stand->_toyHolder->Count(), 0);
  Frame();
  EXPECT_EQ(stand->_toyHolder->Count(), 1);
  EXPECT_EQ(stand->boxHolder->Count(), 2);
  Frame();
  EXPECT_EQ(stand->_toyHolder->Count(), 2);
  EXPECT_EQ(stand->boxHolder->Count(), 1);
}

TEST_F(StationTest, HandOverToACustomerNeedsGoodsAnOpenHolderAndRoom) {
  M::Stand* stand = MakeStand(BoxType::Toy, 10, 4);
  Frame();
  M::ToyHolder* customer = MakeCustomerHolder(1);
  stand->Transport(customer);  // nothing on display
  EXPECT_EQ(customer->Count(), 0);
  Drop(*stand, 2);
  // One frame for the arrival and one for each of the two boxes, with one to spare.
  Frames(4);
  // A closed holder is refused even though it has room and goods are on display.
  customer->SetCanPush(false);
  stand->Transport(customer);
  EXPECT_EQ(customer->Count(), 0);
  customer->SetCanPush(true);

  G::ToyTransportToHolderFinish* seen = nullptr;
  engine::EventToken token = G::ToyTransportToHolderFinish::OnExecute.Add(
      [&](G::ToyTransportToHolderFinish& e) { seen = &e; });
  // Goods leave from the back of the list, so the last one put out is sold first.
  M::ShopItemInstance* top = stand->_toyHolder->GetToysList().back().Get();
  stand->Transport(customer);
  ASSERT_EQ(customer->Count(), 1);
  EXPECT_EQ(customer->GetToysList()[0].Get(), top);
  EXPECT_FALSE(top->gameObject().activeSelf()) << "handed over hidden";
  EXPECT_EQ(customer->FakeListCount, 1);
  // Two boxes came in and one item went out: 2 - 1 = 1.
  EXPECT_EQ(stand->boxHolder->FakeListCount, 1) << "the sale leaves the stand's stock";
  // The customer's capacity is 1, so this call must leave the second item on display.
  stand->Transport(customer);  // full now
  EXPECT_EQ(stand->_toyHolder->Count(), 1);
  // The item has moved already, but the notice about it runs in the next frame.
  Frame();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->ShopItem.Get(), top);
  EXPECT_EQ(seen->FromToyHolder.Get(), stand->_toyHolder.Get());
  EXPECT_EQ(seen->ToToyHolder.Get(), customer);
  // The handler writes to a local variable while the notice is static, so it must go before the
  // test returns.
  G::ToyTransportToHolderFinish::OnExecute.Remove(token);
}

TEST_F(StationTest, ShopListsStationsByTypeAndTheNoneEntryCollectsAll) {
  Shop* s = MakeShop({BoxType::Toy, BoxType::None});
  auto* zoneA = Object("a")->AddComponent<M::BoxHolderReceiveZone>();
  auto* zoneB = Object("b")->AddComponent<M::BoxHolderReceiveZone>();
  s->AddReciveZone(BoxType::Toy, zoneA);
  // The zone is added once to the entry matching its type and once as part of the entry that
  // collects all. For None these are the same entry, which makes the list A, B, B.
  s->AddReciveZone(BoxType::None, zoneB);
  ASSERT_NE(s->GetReciveList(BoxType::Toy), nullptr);
  EXPECT_EQ(s->GetReciveList(BoxType::Toy)->size(), 1u);
  const auto& all = *s->GetReciveList(BoxType::None);
  ASSERT_EQ(all.size(), 3u) << "a None zone goes into the None entry twice";
  EXPECT_EQ(all[0].Get(), zoneA);
  EXPECT_EQ(all[1].Get(), zoneB);
  EXPECT_EQ(all[2].Get(), zoneB);
  // A type without an entry gives a null list, so callers have to check before they use it.
  EXPECT_EQ(s->GetReciveList(BoxType::BoyShoe), nullptr);
  EXPECT_EQ(s->GetSendZone(BoxType::BoyShoe), nullptr);
  EXPECT_EQ(s->GetSendZone(BoxType::Toy), nullptr) << "no stand yet: a worker waits";
}

TEST_F(StationTest, WorkersDeliverToTheStandWithTheFewestGoods) {
  M::Stand* stands[3];
  for (int i = 0; i < 3; ++i) stands[i] = MakeStand(BoxType::Toy, 10, 10, {8.0f * float(i), 0, 0});
  Frame();
  Drop(*stands[0], 2);
  // Lets both boxes turn into goods, as the choice goes by goods on display. The stands then hold
  // 2, 0 and 0, and the earlier of the two empty ones wins.
  Frames(4);
  ASSERT_EQ(stands[0]->_toyHolder->Count(), 2);
  EXPECT_EQ(shop->GetSendZone(BoxType::Toy), stands[1]->boxHolderReceiveZone.Get()) << "first of the equal ones";
  EXPECT_EQ(shop->GetSendZone(BoxType::None), stands[1]->boxHolderReceiveZone.Get());
}

TEST_F(StationTest, ShopIconsByBoxType) {
  // Icons are found by position: toy first, girl shoe second. This list has none for boy shoes.
  market->shopSp = {"toy_icon", "girl_icon"};
  EXPECT_EQ(shop->GetShopSp(BoxType::None), "");
  EXPECT_EQ(shop->GetShopSp(BoxType::Toy), "toy_icon");
  EXPECT_EQ(shop->GetShopSp(BoxType::GirlShoe), "girl_icon");
  EXPECT_EQ(shop->GetShopSp(BoxType::BoyShoe), "") << "no icon set: nothing instead of a fault";
}

TEST_F(StationTest, InitializedActivatesTheShopAndStartsItsParts) {
  Shop* s = MakeShop({BoxType::Toy});
  auto upgrades = std::make_shared<FakeUpgrades>();
  s->upgradeSystem = upgrades;
  auto* spawner = Object("spawner")->AddComponent<FakeSpawner>();
  auto* hire = Object("hire")->AddComponent<FakeHire>();
  s->customerSpawner = spawner;
  s->workerHire = hire;
  // Switched off first, so that the active state checked below can only come from Initialized.
  s->gameObject().SetActive(false);
  s->Initialized();
  EXPECT_TRUE(s->gameObject().activeSelf());
  EXPECT_EQ(upgrades->calls, 1);
  EXPECT_EQ(spawner->initializedWith, s);
  EXPECT_EQ(hire->initializedWith, s);
  MakeShop({})->Initialized();  // a shop without its parts only switches on
}

// ---- production ----

class ProductionTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    // Shelf and generator wake when SetUp returns, with their references set. That is why the
    // zone's wiring can be checked before a frame has run.
    engine::BuildScope scope(world);
    engine::SceneObject* root = Object("shelf", {0, 0, -8});
    shelf = root->AddComponent<M::BoxShelf>();
    shelf->boxHolder = MakeBoxHolder("shelf boxes", 6, {0, 0, -8}, root);
    shelf->boxHolder->boxType = BoxType::Toy;
    engine::SceneObject* pickUp = Object("pick up", {0, 0, -6}, root);
    pickUp->AddComponent<engine::BoxCollider>()->isTrigger = true;
    shelf->_boxSendHolderZone = pickUp->AddComponent<M::BoxHolderZoneSend>();
    generator = Object("generator", {0, 0, -9})->AddComponent<M::BoxGenerator>();
    generator->_shop = shop;
    generator->_shelf = shelf;
    // The generator fills the shelf's own holder, so a full shelf is what stops it.
    generator->boxHolder = shelf->boxHolder;
    generator->boxFactory = market->boxFactory;
  }
  M::BoxShelf* shelf = nullptr;
  M::BoxGenerator* generator = nullptr;
};

TEST_F(ProductionTest, ShelfFillsEveryEightTenthsOfASecondUpToCapacityAndRefills) {
  EXPECT_EQ(shelf->_boxSendHolderZone->_transporter.Get(), shelf) << "the shelf wires its zone when made";
  EXPECT_EQ(shelf->_boxSendHolderZone->_boxHolder.Get(), shelf->boxHolder.Get());
  std::vector<float> arrivals;
  shelf->boxHolder->OnPushBox.Add([&] { arrivals.push_back(Now()); });
  StepUntil([&] { return arrivals.size() >= 6; });
  ASSERT_EQ(arrivals.size(), 6u);
  // Five gaps of 50 frames are 250 frames, about 4.17 s. The upper limit of 4.4 s therefore also
  // keeps the first box within about a quarter second of the start.
  EXPECT_GT(arrivals[5], 5 * 0.8f);
  EXPECT_LT(arrivals[5], 5 * 0.8f + 0.4f) << "five pauses of 0.8 s plus a few frames";
  // 0.8 s is 48 frames; then one frame after the pause and one before the push of the next box.
  for (size_t i = 1; i < arrivals.size(); ++i)
    EXPECT_EQ(FramesBetween(arrivals[i - 1], arrivals[i]), 48 + 2) << "box " << i;
  // Long enough for three more boxes at that pace, so the count would pass 6 if production went
  // on.
  RunFor(3.0f);
  EXPECT_EQ(shelf->boxHolder->Count(), 6) << "production pauses while the shelf is full";

  M::BoxHolder* player = MakeBoxHolder("player", 5);
  shelf->Transport(player);
  EXPECT_EQ(player->Count(), 1);
  // Six frames are far fewer than a pause of 48. The pause ran out while the shelf was full, so
  // the generator was waiting for room alone.
  RunFor(0.1f);
  EXPECT_EQ(shelf->boxHolder->Count(), 6) << "refilled";

  // The generator listed its shelf's pick-up zone for workers.
  ASSERT_NE(shop->GetReciveList(BoxType::Toy), nullptr);
  ASSERT_EQ(shop->GetReciveList(BoxType::Toy)->size(), 1u);
  EXPECT_EQ((*shop->GetReciveList(BoxType::Toy))[0].Get(), shelf->_boxSendHolderZone.Get());
}

TEST_F(ProductionTest, TakingABoxFromTheShelfIsAnnounced) {
  // The first box comes soon after the start, so one second is enough to have something to take.
  RunFor(1.0f);
  ASSERT_TRUE(shelf->boxHolder->HasBox());
  M::BoxShelf* seen = nullptr;
  engine::EventToken token =
      G::PrinterInteraction::OnExecute.Add([&](G::PrinterInteraction& e) { seen = e.printer.Get(); });
  M::BoxHolder* player = MakeBoxHolder("player", 5);
  shelf->Transport(player);
  Frame();
  EXPECT_EQ(seen, shelf);
  // Neither production nor the shelf's hand-over raises notices on this holder, so the count stays
  // at 0 while boxes come and go.
  EXPECT_EQ(shelf->boxHolder->FakeListCount, 0) << "the shelf raises no hand-over notice";
  // Removed before the token is reused below. Overwriting it first would lose the way to take this
  // handler off.
  G::PrinterInteraction::OnExecute.Remove(token);

  // The generator's own hand-over (unused by the game) announces its finish.
  M::BoxHolder* other = MakeBoxHolder("other", 5);
  G::BoxTransportToHolderFinish* done = nullptr;
  token = G::BoxTransportToHolderFinish::OnExecute.Add([&](G::BoxTransportToHolderFinish& e) { done = &e; });
  // Gives the generator time to put another box on the shelf, since its hand-over draws from the
  // same holder.
  RunFor(1.0f);
  generator->Transport(other);
  Frame();
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->ToBoxHolder.Get(), other);
  EXPECT_EQ(other->Count(), 1);
  G::BoxTransportToHolderFinish::OnExecute.Remove(token);
}

}  // namespace
