// The game controller's start-up and frame tick (the first start's events, the twice-scheduled PlayerSpawn, a
// second controller, disabling), the factories, and the small utilities.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/scene/scene_object.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/temp_dir.h"
#include "fixtures/world_fixture.h"
#include "game/core/data_manager.h"
#include "game/core/factories.h"
#include "game/core/game_controller.h"
#include "game/core/gameplay_events.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/core/utilities.h"
#include "game/mechanics/items.h"
#include "game/progression/level_tables.h"
#include "game/progression/upgrade_system.h"

namespace {

using namespace Tovaro;
using Core::GameController;
using Core::Simulation;

// Counts the events of one type as they run, with the clock they ran at.
template <class E>
struct Listener {
  Listener() {
    token = E::OnExecute.Add([this](E& e) {
      ticks.push_back(e.tick);
      times.push_back(engine::Time::time());
    });
  }
  ~Listener() { E::OnExecute.Remove(token); }
  size_t count() const { return ticks.size(); }
  engine::EventToken token = 0;
  std::vector<float> ticks;
  std::vector<float> times;
};

// Notes how many events are pending when its Start runs (after the controller's, before any Update).
class PendingProbe : public engine::Component {
 public:
  void Start() override { pendingAtStart = Simulation::PendingCount(); }
  int pendingAtStart = -1;
};

class ControllerTest : public testing_support::WorldTest {
 protected:
  ControllerTest() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    Simulation::ResetForTests();
    DataManager::ResetForTests();
    assets = UpgradeAssets::Load();
    Simulation::GetModel<Model::MarketModel>()->upgradeSystem = assets.Get<UpgradeSystem>("UpgradeSystem");
  }
  ~ControllerTest() override {
    world.DestroyImmediate(controllerObject.Get());
    Simulation::ResetForTests();
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }
  GameController* StartController() {
    engine::SceneObject* o = world.CreateObject("GameController");
    auto* c = o->AddComponent<GameController>();
    if (!controllerObject) controllerObject = o;
    return c;
  }

  fixtures::TempDir dir{"controller-test"};
  UpgradeAssets assets;
  engine::Ref<engine::SceneObject> controllerObject;
  Listener<Gameplay::FirstInteractionOfTheGame> first;
  Listener<Gameplay::PlayerSpawn> spawns;
  Listener<Gameplay::EnablePlayerInput> inputs;
};

TEST_F(ControllerTest, FirstStartSchedulesTheFirstInteractionAndTwoSpawns) {
  EXPECT_EQ(engine::Preferences::Instance().GetInt("first_interaction_of_the_game", 0), 0);
  GameController* c = StartController();
  auto* probe = world.CreateObject("probe")->AddComponent<PendingProbe>();
  EXPECT_EQ(GameController::Instance(), c);
  EXPECT_EQ(Simulation::GetModel<GameController>(), c);
  EXPECT_EQ(c->model, Simulation::GetModel<Model::MarketModel>());
  EXPECT_EQ(world.clock().targetFrameRate, 60);
  EXPECT_EQ(engine::Preferences::Instance().GetInt("first_interaction_of_the_game", 0), 1);
  EXPECT_EQ(engine::Preferences::Instance().GetInt("Initialized", 0), 1);  // the saved game was set up
  EXPECT_EQ(Simulation::PendingCount(), 2);  // the first interaction and one spawn

  Frame();
  EXPECT_EQ(probe->pendingAtStart, 3);  // Start added the second spawn
  EXPECT_EQ(first.count(), 1u);
  EXPECT_EQ(spawns.count(), 2u);
  EXPECT_EQ(Simulation::PendingCount(), 2);  // one EnablePlayerInput per spawn

  // Each spawn gives input back 2 s after it ran, in the first frame whose clock reaches that.
  RunFor(2.2f);
  ASSERT_EQ(inputs.count(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(inputs.ticks[i], spawns.times[i] + 2.0f);
    EXPECT_GE(inputs.times[i], inputs.ticks[i]);
    EXPECT_LT(inputs.times[i] - kDt, inputs.ticks[i]);
  }
}

TEST_F(ControllerTest, LaterStartsScheduleOnlyTheSpawns) {
  engine::Preferences::Instance().SetInt("first_interaction_of_the_game", 1);
  StartController();
  Frame();
  EXPECT_EQ(first.count(), 0u);
  EXPECT_EQ(spawns.count(), 2u);
}

TEST_F(ControllerTest, StartUpAppliesTheSavedPlayerLevels) {
  // A later start whose save holds levels above the first: their rows differ from what the player asset is
  // authored with, so only applying the save can give them.
  engine::Preferences::Instance().SetInt("Initialized", 1);
  DataManager::Set(DataName::PlayerSpeedLevel, 2);
  DataManager::Set(DataName::PlayerCapacityLevel, 3);
  DataManager::ResetForTests();  // start-up reads them back from the file
  auto player = assets.Get<PlayerData>("PlayerData");
  const auto speed = assets.Get<ManagerSpeedModelSO>("ManagerSpeed")->GetSpeedModel(2).Speed;
  const auto capacity = assets.Get<ManagerCapacityModelSO>("ManagerCapacity")->GetCapacityModel(3).Capacity;
  ASSERT_NE(player->speed, speed);
  ASSERT_NE(player->capacity, capacity);
  StartController();
  EXPECT_EQ(player->speed, speed);
  EXPECT_EQ(player->capacity, capacity);
}

TEST_F(ControllerTest, ASecondControllerRemovesItselfButStillStartsUp) {
  GameController* c = StartController();
  engine::SceneObject* other = world.CreateObject("GameController 2");
  auto* second = other->AddComponent<GameController>();
  EXPECT_EQ(GameController::Instance(), c);
  EXPECT_EQ(Simulation::GetModel<GameController>(), c);
  EXPECT_TRUE(other->destroyRequested());
  EXPECT_NE(second, c);
  EXPECT_EQ(Simulation::PendingCount(), 3);  // its own spawn is scheduled too
  Frame();
  EXPECT_EQ(spawns.count(), 3u);  // the second one's Start adds nothing: it is on its way out
}

TEST_F(ControllerTest, ARegisteredControllerThatIsGoneCountsAsAbsent) {
  StartController();
  world.DestroyImmediate(controllerObject.Get());
  EXPECT_EQ(GameController::Instance(), nullptr);
  EXPECT_EQ(Simulation::GetModel<GameController>(), nullptr);
  GameController* next = StartController();
  EXPECT_EQ(GameController::Instance(), next);
  controllerObject = &next->gameObject();
}

TEST_F(ControllerTest, DisablingStopsTheTickUntilItIsBack) {
  GameController* c = StartController();
  c->SetEnabled(false);
  EXPECT_EQ(GameController::Instance(), nullptr);
  EXPECT_EQ(Simulation::GetModel<GameController>(), c);  // the registry keeps it
  Frames(3);
  EXPECT_EQ(spawns.count(), 0u);
  c->SetEnabled(true);
  EXPECT_EQ(GameController::Instance(), c);
  Frame();
  EXPECT_EQ(spawns.count(), 2u);
}

TEST_F(ControllerTest, AFailingEventIsLoggedAndTheRestRunNextFrame) {
  engine::EventToken t = Gameplay::FirstInteractionOfTheGame::OnExecute.Add(
      [](Gameplay::FirstInteractionOfTheGame&) { throw std::runtime_error("listener broke"); });
  StartController();
  engine::LogCapture log;
  Frame();
  EXPECT_TRUE(log.Contains("listener broke", engine::LogLevel::Error));
  const size_t afterFirst = spawns.count();
  EXPECT_LT(afterFirst, 2u);  // the tick stopped at the failure
  Frame();
  EXPECT_EQ(spawns.count(), 2u);
  Gameplay::FirstInteractionOfTheGame::OnExecute.Remove(t);
}

TEST_F(ControllerTest, AMissingUpgradeSystemIsReportedAndStartUpGoesOn) {
  Simulation::GetModel<Model::MarketModel>()->upgradeSystem.reset();
  engine::LogCapture log;
  StartController();
  EXPECT_TRUE(log.Contains("no upgradeSystem", engine::LogLevel::Error));
  Frame();
  EXPECT_EQ(spawns.count(), 2u);
}

// ---- factories ----

class FactoryTest : public testing_support::WorldTest {};

TEST_F(FactoryTest, CreateCopiesTheTemplateWhereItsBuilderPutsIt) {
  engine::Templates::Register("Box", [](engine::World& w) {
    engine::SceneObject* o = w.CreateObject("Box");
    o->transform().SetPosition({1.0f, 2.0f, 3.0f});
    o->AddComponent<Mechanics::BoxInstance>();
    return o;
  });
  engine::Templates::Register("Plain", [](engine::World& w) { return w.CreateObject("Plain"); });
  Factory::BoxFactory boxes;
  boxes.box = "Box";
  Mechanics::BoxInstance* a = boxes.Create();
  Mechanics::BoxInstance* b = boxes.Create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->transform().parent(), nullptr);
  EXPECT_EQ(a->transform().position(), glm::vec3(1.0f, 2.0f, 3.0f));

  Factory::EmojiFactory faces;
  faces.emoji = "Plain";
  ASSERT_NE(faces.Create(), nullptr);

  engine::LogCapture log;
  Factory::BoxFactory wrong;
  wrong.box = "Plain";  // no BoxInstance on it
  EXPECT_EQ(wrong.Create(), nullptr);
  EXPECT_TRUE(log.Contains("has no BoxInstance", engine::LogLevel::Error));
  Factory::BoxFactory unknown;
  unknown.box = "Nope";
  EXPECT_EQ(unknown.Create(), nullptr);
  Factory::BoxFactory unset;
  EXPECT_EQ(unset.Create(), nullptr);
  EXPECT_TRUE(log.Contains("BoxFactory: no template set", engine::LogLevel::Error));
  const size_t before = world.objectCount();
  Frame();
  EXPECT_EQ(world.objectCount(), before - 1);  // the half-made copy is gone
}

// ---- utilities ----

TEST(Utilities, ExtensionsAndFuzzy) {
  EXPECT_EQ(Core::Extensions::RemoveY({1, 2, 3}), glm::vec3(1, 0, 3));
  EXPECT_EQ(Core::Extensions::JustX({1, 2, 3}), glm::vec3(1, 0, 0));
  engine::Random::Seed(3);
  EXPECT_TRUE(Core::Fuzzy::ValueNear(10, 10, 0.1f));
  EXPECT_FALSE(Core::Fuzzy::ValueNear(12, 10, 0.1f));
  for (float fuzz : {0.01f, 0.5f, 1.0f, 100.0f}) {
    EXPECT_TRUE(Core::Fuzzy::ValueLessThan(1, 2, fuzz));
    EXPECT_TRUE(Core::Fuzzy::ValueGreaterThan(2, 1, fuzz));
    EXPECT_TRUE(Core::Fuzzy::ValueGreaterThan(2, 2, fuzz));
  }
  // Far past the blur (d / (test * fuzz) > 1): never.
  for (int i = 0; i < 100; ++i) {
    EXPECT_FALSE(Core::Fuzzy::ValueLessThan(20, 10, 0.5f));
    EXPECT_FALSE(Core::Fuzzy::ValueGreaterThan(1, 10, 0.5f));
    const float v = Core::Fuzzy::Value(10, 0.2f);
    EXPECT_GE(v, 8.0f);
    EXPECT_LE(v, 12.0f);
  }
}

}  // namespace
