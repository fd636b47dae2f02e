// Workers: the full restocking cycle on the navmesh (shelf, emptiest stand, back), waiting for stations, the
// upgrades re-read, hiring per shop, hand-over rules and the subscriptions across disable and enable.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "engine/core/log.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_crowd.h"
#include "game/actors/worker.h"
#include "game/core/gameplay_events.h"
#include "game/mechanics/stations.h"
#include "mechanics_fixture.h"

namespace {

using namespace mechanics_testing;
using M::BoxType;
using M::StandType;
namespace G = Tovaro::Gameplay;

constexpr float kWorkerSpeed = 4.0f;  // scene units per second
constexpr int kWorkerCapacity = 3;

// A shop's staff upgrades as the worker sees them.
struct FakeStaff : IShopUpgradeSystem, IWorkerUpgrades {
  std::shared_ptr<WorkerData> data = std::make_shared<WorkerData>(WorkerData{kWorkerSpeed, kWorkerCapacity});
  int hired = 0;
  int index = 0;
  void Initialized() override {}
  std::shared_ptr<WorkerData> WorkerDataRecord() const override { return data; }
  int32_t HiredWorkerCount() const override { return hired; }
  int32_t GetShopIndex() const override { return index; }
};

class WorkerTest : public MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    Object("ticker")->AddComponent<EventTicker>();
    crowd.mesh().AddFloor({{-20, -12}, {20, 12}, 0.0f});
    ASSERT_TRUE(crowd.Refresh());
    engine::Templates::Register("worker", [this](engine::World& w) { return BuildWorker(w); });
    market->workerFactory = std::make_shared<Tovaro::Factory::WorkerFactory>();
    market->workerFactory->worker = "worker";
    shop = MakeShop(0, {BoxType::Toy, BoxType::None});
  }

  engine::SceneObject* BuildWorker(engine::World& w) {
    engine::SceneObject* root = w.CreateObject("worker");
    root->AddComponent<engine::Rigidbody>(engine::BodyKind::Driven);
    root->AddComponent<engine::CircleCollider>()->radius = 0.3f;
    auto* agent = root->AddComponent<engine::NavAgent>();
    auto* worker = root->AddComponent<M::Worker>();
    worker->_agent = agent;
    worker->boxHolder = MakeBoxHolder("arms", 0, glm::vec3(0, 1, 0.4f), root);
    auto* machine = root->AddComponent<WorkerStateMachine>();
    machine->worker = worker;
    return root;
  }

  Shop* MakeShop(int index, std::initializer_list<BoxType> entries, glm::vec3 spawnAt = {0, 0, 0}) {
    engine::SceneObject* root = Object("shop");
    Shop* s = root->AddComponent<Shop>();
    for (BoxType t : entries) s->workerZoneList.push_back(WorkerZone{t, {}, {}});
    auto staff = std::make_shared<FakeStaff>();
    staff->index = index;
    s->upgradeSystem = staff;
    s->workerSpawnPoint = Object("spawn", spawnAt);
    return s;
  }
  FakeStaff& Staff(Shop* s) { return *static_cast<FakeStaff*>(s->upgradeSystem.get()); }

  // A shelf holding `boxes` boxes of the kind, its pick-up zone registered with the shop.
  M::BoxShelf* MakeShelf(BoxType type, int boxes, glm::vec3 at) {
    M::BoxShelf* shelf = nullptr;
    {
      engine::BuildScope scope(world);
      engine::SceneObject* root = Object("shelf", at);
      shelf = root->AddComponent<M::BoxShelf>();
      shelf->boxHolder = MakeBoxHolder("shelf boxes", 12, at + glm::vec3(0, 0, 1.5f), root);
      shelf->boxHolder->boxType = type;
      engine::SceneObject* pick = Object("pick up", at, root);
      auto* box = pick->AddComponent<engine::BoxCollider>();
      box->isTrigger = true;
      box->size = glm::vec3(2.0f);
      shelf->_boxSendHolderZone = pick->AddComponent<M::BoxHolderZoneSend>();
    }
    Fill(*shelf->boxHolder, boxes);
    shop->AddReciveZone(type, shelf->_boxSendHolderZone.Get());
    return shelf;
  }

  // A straight stand with `shown` goods already on display; it registers with the shop when it starts. Its box zone
  // is a 2 x 2 square, or a circle of `roundZone` scene units when that is > 0 (as the level's stands have).
  M::Stand* MakeStand(BoxType type, int shown, glm::vec3 at, float roundZone = 0.0f) {
    M::Stand* stand = nullptr;
    {
      engine::BuildScope scope(world);
      engine::SceneObject* root = Object("stand", at);
      stand = root->AddComponent<M::Stand>();
      stand->boxHolder = MakeBoxHolder("stand boxes", 12, at, root);
      auto* goods = Object("goods", at + glm::vec3(0, 1, 0), root)->AddComponent<M::ToyHolder>();
      goods->capacity = 12;
      goods->_toyHolderModel.organizerXMode = Organizer(1, 12, 1);
      stand->_toyHolder = goods;
      engine::SceneObject* drop = Object("drop", at, root);
      if (roundZone > 0.0f) {
        auto* circle = drop->AddComponent<engine::CircleCollider>();
        circle->isTrigger = true;
        circle->radius = roundZone;
      } else {
        auto* box = drop->AddComponent<engine::BoxCollider>();
        box->isTrigger = true;
        box->size = glm::vec3(2.0f);
      }
      stand->boxHolderReceiveZone = drop->AddComponent<M::BoxHolderReceiveZone>();
      engine::SceneObject* take = Object("take", at + glm::vec3(0, 0, 6), root);
      take->AddComponent<engine::BoxCollider>()->isTrigger = true;
      stand->toySendHolderZone = take->AddComponent<M::ToyHolderZoneSend>();
      stand->_shop = shop;
      stand->_standType = StandType::StraightXMode;
      stand->_boxType = type;
    }
    for (int i = 0; i < shown; ++i) stand->_toyHolder->Push(NewToy());
    return stand;
  }

  M::Worker* Hire(Shop* s) {
    auto* hire = Object("hire")->AddComponent<M::WorkerHire>();
    hire->_shop = s;
    return hire->SpawnHelper();
  }
  static WorkerStateMachine* MachineOf(M::Worker* w) { return w->gameObject().GetComponent<WorkerStateMachine>(); }
  // Null until the machine has started (with the worker's first frame).
  static IState* StateOf(M::Worker* w) {
    Tovaro::Core::StateMachine* m = MachineOf(w)->machine();
    return m ? m->CurrentState() : nullptr;
  }
  // The worker is in that state (false while the machine has not started and the states do not exist yet).
  static bool In(M::Worker* w, IState* state) { return state && StateOf(w) == state; }

  engine::NavCrowd crowd{world};
  Shop* shop = nullptr;
};

// ---- the cycle ----

TEST_F(WorkerTest, FullCycleFillsAtTheShelfStocksTheEmptiestStandAndGoesBack) {
  M::BoxShelf* shelf = MakeShelf(BoxType::Toy, 6, {-8, 0, 0});
  M::Stand* fuller = MakeStand(BoxType::Toy, 5, {6, 0, 5});
  M::Stand* emptier = MakeStand(BoxType::Toy, 2, {6, 0, -5});
  engine::LogCapture log;
  M::Worker* worker = Hire(shop);
  ASSERT_NE(worker, nullptr);
  ExpectVec(worker->transform().position(), {0, 0, 0}, "at the spawn point", 0.05f);
  EXPECT_EQ(worker->boxHolder->capacity, kWorkerCapacity);
  EXPECT_FLOAT_EQ(worker->_agent->speed, kWorkerSpeed);
  WorkerStateMachine* machine = MachineOf(worker);

  Frame();  // the machine starts with the worker's components; stands register
  StepUntil([&] { return In(worker, machine->moveToShelfState()); }, 1.0f);
  ASSERT_TRUE(In(worker, machine->moveToShelfState())) << "a shelf and a stand exist: it sets off";
  EXPECT_EQ(machine->moveToShelfState()->selectedZone.Get(), shelf->_boxSendHolderZone.Get());

  StepUntil([&] { return In(worker, machine->receiveState()); }, 6.0f);
  ASSERT_TRUE(In(worker, machine->receiveState())) << "it reached the shelf zone";
  EXPECT_TRUE(worker->_canTransport);
  EXPECT_EQ(worker->boxHolder->boxType, BoxType::Toy) << "the shelf's kind, from the moment it entered";

  StepUntil([&] { return In(worker, machine->moveToStandState()); }, 3.0f);
  ASSERT_TRUE(In(worker, machine->moveToStandState()));
  EXPECT_EQ(worker->boxHolder->Count(), kWorkerCapacity) << "it leaves the shelf with full arms";
  EXPECT_EQ(shelf->boxHolder->Count(), 6 - kWorkerCapacity);
  EXPECT_FALSE(worker->_canTransport);
  EXPECT_EQ(machine->moveToStandState()->selectedZone.Get(), emptier->boxHolderReceiveZone.Get())
      << "the stand with 2 on display, not the one with 5";

  StepUntil([&] { return In(worker, machine->sendState()); }, 8.0f);
  ASSERT_TRUE(In(worker, machine->sendState()));
  EXPECT_TRUE(log.Contains("WorkerSendPaperState", engine::LogLevel::Info));

  StepUntil([&] { return StateOf(worker) != machine->sendState(); }, 3.0f);
  EXPECT_EQ(StateOf(worker), machine->moveToShelfState()) << "empty arms: back to a shelf";
  EXPECT_EQ(worker->boxHolder->Count(), 0);
  EXPECT_EQ(worker->boxHolder->boxType, BoxType::None) << "the last box leaving resets the kind";
  EXPECT_FALSE(worker->_canTransport);
  Frames(5);  // the stand unpacks one box per frame
  EXPECT_EQ(emptier->_toyHolder->Count(), 2 + kWorkerCapacity);
  EXPECT_EQ(emptier->boxHolder->FakeListCount, kWorkerCapacity) << "each box with the hand-over notice";
  EXPECT_EQ(fuller->_toyHolder->Count(), 5);

  // The next trip fills again and now goes to the other stand, which has become the emptier one.
  StepUntil([&] { return In(worker, machine->moveToStandState()); }, 10.0f);
  EXPECT_EQ(machine->moveToStandState()->selectedZone.Get(), fuller->boxHolderReceiveZone.Get());
}

TEST_F(WorkerTest, AHiredWorkerStandsIdleUntilBothAShelfAndAStandExist) {
  M::Worker* worker = Hire(shop);
  WorkerStateMachine* machine = MachineOf(worker);
  RunFor(1.0f);
  EXPECT_EQ(StateOf(worker), machine->idleState()) << "nothing to do yet";
  MakeShelf(BoxType::Toy, 3, {-8, 0, 0});
  RunFor(1.0f);
  EXPECT_EQ(StateOf(worker), machine->idleState()) << "a shelf alone is not enough";
  MakeStand(BoxType::Toy, 0, {6, 0, 0});  // registered later: the lists are live
  StepUntil([&] { return StateOf(worker) != machine->idleState(); }, 1.0f);
  EXPECT_EQ(StateOf(worker), machine->moveToShelfState());
}

TEST_F(WorkerTest, WithNoStandForTheCarriedKindTheWorkerWaitsThenSetsOffWhenOneComes) {
  // A worker of no kind picks any shelf; here only a girl-shoe shelf and a toy stand exist.
  shop = MakeShop(1, {BoxType::GirlShoe, BoxType::Toy, BoxType::None});
  MakeShelf(BoxType::GirlShoe, 6, {-8, 0, 0});
  MakeStand(BoxType::Toy, 0, {6, 0, 5});
  M::Worker* worker = Hire(shop);
  WorkerStateMachine* machine = MachineOf(worker);
  StepUntil([&] { return In(worker, machine->moveToStandState()); }, 10.0f);
  ASSERT_TRUE(In(worker, machine->moveToStandState()));
  EXPECT_EQ(worker->boxHolder->boxType, BoxType::GirlShoe);
  RunFor(1.0f);
  EXPECT_FALSE(machine->moveToStandState()->selectedZone) << "no girl-shoe stand: it waits with its boxes";
  M::Stand* shoes = MakeStand(BoxType::GirlShoe, 0, {6, 0, -5});
  StepUntil([&] { return In(worker, machine->sendState()); }, 8.0f);
  EXPECT_EQ(StateOf(worker), machine->sendState());
  EXPECT_EQ(machine->moveToStandState()->selectedZone.Get(), shoes->boxHolderReceiveZone.Get());
}

TEST_F(WorkerTest, EnteringAZoneItDidNotChooseChangesNothing) {
  M::BoxShelf* shelf = MakeShelf(BoxType::Toy, 6, {-8, 0, 0});
  M::Stand* stand = MakeStand(BoxType::Toy, 0, {6, 0, 0});
  M::Worker* worker = Hire(shop);
  WorkerStateMachine* machine = MachineOf(worker);
  StepUntil([&] { return In(worker, machine->moveToShelfState()); }, 1.0f);
  ASSERT_TRUE(In(worker, machine->moveToShelfState()));
  // On its way to the shelf it passes a stand's box zone and the stand's goods zone.
  machine->OnTriggerEnter(*stand->boxHolderReceiveZone->gameObject().GetComponent<engine::Collider>());
  machine->OnTriggerEnter(*stand->toySendHolderZone->gameObject().GetComponent<engine::Collider>());
  Frames(3);
  EXPECT_TRUE(In(worker, machine->moveToShelfState()));
  machine->OnTriggerEnter(*shelf->_boxSendHolderZone->gameObject().GetComponent<engine::Collider>());
  Frames(2);
  EXPECT_TRUE(In(worker, machine->receiveState())) << "the chosen shelf's zone moves it on";
}

TEST_F(WorkerTest, ACapacityUpgradeWhileAtTheShelfRaisesTheStackAtOnceAndTheWorkerFillsToIt) {
  MakeShelf(BoxType::Toy, 8, {-8, 0, 0});
  MakeStand(BoxType::Toy, 0, {6, 0, 0});
  M::Worker* worker = Hire(shop);
  WorkerStateMachine* machine = MachineOf(worker);
  StepUntil([&] { return In(worker, machine->receiveState()); }, 6.0f);
  ASSERT_TRUE(In(worker, machine->receiveState()));
  Staff(shop).data->capacity = 5;
  Staff(shop).data->moveSpeed = 6.5f;
  auto* capacity = Simulation::Schedule<G::WorkerUpgradeCapacity>(0.0f);
  capacity->shopIndex = 7;  // the handlers do not look at the shop
  Frame();
  EXPECT_EQ(worker->boxHolder->capacity, 5);
  EXPECT_FLOAT_EQ(worker->_agent->speed, kWorkerSpeed) << "speed waits for its own event";
  Simulation::Schedule<G::WorkerUpgradeSpeed>(0.0f);
  Frame();
  EXPECT_FLOAT_EQ(worker->_agent->speed, 6.5f);
  StepUntil([&] { return In(worker, machine->moveToStandState()); }, 3.0f);
  EXPECT_EQ(worker->boxHolder->Count(), 5) << "it stayed until the new capacity was reached";
}

// ---- standing in a zone while no box moves ----

// A worker waits in a zone where no box moves: at an empty shelf (a 2 x 2 square zone, inner circle of radius 1) or
// at a full stand (a round zone of radius 1.5). Where it stands decides what it does once 2 s have passed: inside
// the zone's inner circle it has arrived and waits where it is, asking for no path (its agent stays stopped); on
// the rim where it came in, or shoved out of the zone, it walks on into the middle, and once there it asks no more.
enum class Where { AsItCameIn, NearTheMiddle, ShovedOut };
struct WaitCase {
  const char* name;
  bool atStand;  // false: the empty shelf
  Where where;
  bool walksIn;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WorkerWaitTest : public WorkerTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(WorkerWaitTest, WhereNoBoxMovesItWalksIntoTheZoneOnlyFromOutsideItsInnerCircle) {
  const WaitCase& c = GetParam();
  const glm::vec3 shelfAt{-8, 0, 0}, standAt{6, 0, 0};
  const float radius = c.atStand ? 1.5f : 1.0f;  // the inner circle of the zone it waits in
  MakeShelf(BoxType::Toy, c.atStand ? 6 : 0, shelfAt);
  M::Stand* stand = MakeStand(BoxType::Toy, 0, standAt, 1.5f);
  stand->boxHolder->capacity = 0;  // full: it takes no box
  M::Worker* worker = Hire(shop);
  WorkerStateMachine* machine = MachineOf(worker);
  engine::NavAgent* agent = worker->_agent.Get();
  auto waiting = [&]() -> IState* {
    return c.atStand ? static_cast<IState*>(machine->sendState()) : machine->receiveState();
  };
  StepUntil([&] { return In(worker, waiting()); }, 10.0f);
  ASSERT_TRUE(In(worker, waiting()));
  ASSERT_TRUE(agent->isStopped()) << "it stops as it comes in";
  const glm::vec3 middle = c.atStand ? standAt : shelfAt;
  auto offMiddle = [&] {
    const glm::vec3 p = worker->transform().position();
    return glm::length(glm::vec2(p.x - middle.x, p.z - middle.z));
  };
  if (c.where == Where::AsItCameIn) {
    ASSERT_GT(offMiddle(), radius) << "it came to a stop on the rim";
  }
  if (c.where == Where::NearTheMiddle) agent->Warp(middle + glm::vec3(0.5f, 0, 0));
  if (c.where == Where::ShovedOut) agent->Warp(middle + glm::vec3(radius + 1.5f, 0, 0));
  const glm::vec3 from = worker->transform().position();

  RunFor(1.8f);
  EXPECT_TRUE(agent->isStopped()) << "it waits 2 s before doing anything";
  RunFor(1.7f);  // 3.5 s: 2 s of waiting and up to 1.5 s to walk the 1.5 units in
  ASSERT_TRUE(In(worker, waiting())) << "no box has moved";
  if (!c.walksIn) {
    EXPECT_TRUE(agent->isStopped()) << "inside the inner circle it asks for no path";
    ExpectVec(worker->transform().position(), from, "where it stood", 0.05f);
    RunFor(4.5f);  // two more idle spells
    EXPECT_TRUE(agent->isStopped());
    return;
  }
  EXPECT_FALSE(agent->isStopped()) << "it set off for the middle";
  EXPECT_LE(offMiddle(), radius) << "it walked into the inner circle";
  // Stopped again in there, it stays stopped: arrived, it asks for no more paths.
  agent->Stop();
  RunFor(4.5f);
  EXPECT_TRUE(agent->isStopped());
  EXPECT_TRUE(In(worker, waiting()));
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerWaitTest,
                         testing::Values(WaitCase{"EmptyShelfOnTheRimAsItCameIn", false, Where::AsItCameIn, true},
                                         WaitCase{"EmptyShelfNearTheMiddle", false, Where::NearTheMiddle, false},
                                         WaitCase{"EmptyShelfShovedOut", false, Where::ShovedOut, true},
                                         WaitCase{"FullStandNearTheMiddle", true, Where::NearTheMiddle, false},
                                         WaitCase{"FullStandShovedOut", true, Where::ShovedOut, true}),
                         [](const testing::TestParamInfo<WaitCase>& i) { return std::string(i.param.name); });

// ---- hiring ----

TEST_F(WorkerTest, HiresAreMadeAtTheShopsSpawnPointAndOnlyForTheShopTheEventNames) {
  Shop* shoeShop = MakeShop(1, {BoxType::None}, {10, 0, 0});
  Staff(shop).hired = 2;
  auto* toyHire = Object("toy hire")->AddComponent<M::WorkerHire>();
  auto* shoeHire = Object("shoe hire")->AddComponent<M::WorkerHire>();
  toyHire->Initialized(shop);  // the saved hires
  shoeHire->Initialized(shoeShop);
  auto workersOf = [&](Shop* s) {
    int n = 0;
    for (M::Worker* w : world.FindObjectsOfType<M::Worker>()) n += w->_shop.Get() == s;
    return n;
  };
  EXPECT_EQ(workersOf(shop), 2);
  EXPECT_EQ(workersOf(shoeShop), 0);

  auto* hireEvent = Simulation::Schedule<G::WorkerUpgradeHire>(0.0f);
  hireEvent->shopIndex = 1;
  Frame();
  EXPECT_EQ(workersOf(shop), 2) << "a shoe-shop hire makes no toy-shop worker";
  ASSERT_EQ(workersOf(shoeShop), 1);
  for (M::Worker* w : world.FindObjectsOfType<M::Worker>())
    if (w->_shop.Get() == shoeShop)
      ExpectVec(w->transform().position(), {10, 0, 0}, "at the shoe shop's spawn point", 0.05f);

  shoeHire->gameObject().SetActive(false);  // a hire switched off no longer listens
  hireEvent = Simulation::Schedule<G::WorkerUpgradeHire>(0.0f);
  hireEvent->shopIndex = 1;
  Frame();
  EXPECT_EQ(workersOf(shoeShop), 1);
}

TEST_F(WorkerTest, AHireWithoutAFactoryOrSpawnPointSaysSoAndMakesNothing) {
  engine::LogCapture log;
  shop->workerSpawnPoint.Reset();
  EXPECT_EQ(Hire(shop), nullptr);
  EXPECT_TRUE(log.Contains("no worker is made", engine::LogLevel::Error));
}

// ---- hand-over and subscriptions ----

TEST_F(WorkerTest, TransportHandsOneHiddenBoxOnlyWhenAllowedAndTheLastOneResetsTheKind) {
  M::Worker* worker = Hire(shop);
  M::BoxHolder* arms = worker->boxHolder.Get();
  arms->capacity = 5;
  arms->boxType = BoxType::Toy;
  Fill(*arms, 2);
  M::BoxHolder* stand = MakeBoxHolder("stand boxes", 1);
  stand->boxType = BoxType::Toy;
  Counter pushes, pops;
  stand->pushAction.Add(pushes.Fn());
  arms->popAction.Add(pops.Fn());

  worker->Transport(stand);
  EXPECT_EQ(stand->Count(), 0) << "transporting is off outside the two working states";
  worker->EnableTransporting(true);
  worker->Transport(stand);
  ASSERT_EQ(stand->Count(), 1);
  EXPECT_FALSE(stand->GetBoxesList()[0]->gameObject().activeSelf()) << "the box waits hidden for unpacking";
  EXPECT_EQ(pushes.n, 1);
  EXPECT_EQ(pops.n, 1);
  EXPECT_EQ(arms->boxType, BoxType::Toy);
  worker->Transport(stand);
  EXPECT_EQ(stand->Count(), 1) << "a full stand takes nothing";

  int events = 0;
  auto token = G::BoxTransportToHolderStart::OnExecute.Add([&](G::BoxTransportToHolderStart& e) {
    ++events;
    EXPECT_EQ(e.FromBoxHolder.Get(), arms);
    EXPECT_EQ(e.ToBoxHolder.Get(), stand);
  });
  stand->capacity = 5;
  worker->Transport(stand);
  EXPECT_EQ(arms->Count(), 0);
  EXPECT_EQ(arms->boxType, BoxType::None) << "OnEndPop gave the kind back";
  worker->Transport(stand);  // nothing left to hand over
  EXPECT_EQ(stand->Count(), 2);
  Frame();
  EXPECT_EQ(events, 2) << "one event per box handed over";
  G::BoxTransportToHolderStart::OnExecute.Remove(token);
}

TEST_F(WorkerTest, DisabledAndEnabledAgainAWorkerKeepsExactlyOneOfEachSubscription) {
  const size_t speedBefore = G::WorkerUpgradeSpeed::OnExecute.Count();
  const size_t capacityBefore = G::WorkerUpgradeCapacity::OnExecute.Count();
  M::Worker* worker = Hire(shop);
  M::BoxHolder* arms = worker->boxHolder.Get();
  for (int i = 0; i < 3; ++i) {
    worker->SetEnabled(false);
    EXPECT_EQ(G::WorkerUpgradeSpeed::OnExecute.Count(), speedBefore);
    EXPECT_EQ(arms->OnEndPop.Count(), 0u);
    worker->SetEnabled(true);
  }
  EXPECT_EQ(G::WorkerUpgradeSpeed::OnExecute.Count(), speedBefore + 1);
  EXPECT_EQ(G::WorkerUpgradeCapacity::OnExecute.Count(), capacityBefore + 1);
  EXPECT_EQ(arms->OnEndPop.Count(), 1u);
  worker->gameObject().SetActive(false);
  worker->gameObject().SetActive(true);
  EXPECT_EQ(arms->OnEndPop.Count(), 1u);
  EXPECT_EQ(G::WorkerUpgradeSpeed::OnExecute.Count(), speedBefore + 1);
}

}  // namespace
