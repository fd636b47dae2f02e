#include "level/game_scene.h"

#include <string>

#include "app/run.h"
#include "engine/scene/scene_object.h"
#include "game/core/game_controller.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/presentation/audio_manager.h"
#include "game/progression/level_tables.h"
#include "game/progression/upgrade_system.h"

namespace level {

namespace {

// Fills the registry's one MarketModel with what the level provides so far. Runs before any component of the
// scene wakes, so that every reader of the model finds it filled.
void FillMarketModel(const UpgradeAssets& upgrades) {
  Tovaro::Model::MarketModel& model = *Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  model.upgradeSystem = upgrades.Get<UpgradeSystem>("UpgradeSystem");
}

}  // namespace

void BuildGameScene(engine::World& world) {
  // The data first: a malformed file stops the scene before anything has started.
  const UpgradeAssets upgrades = UpgradeAssets::Load();
  FillMarketModel(upgrades);

  world.CreateObject("AudioManager")->AddComponent<AudioManager>();
  world.CreateObject("GameController")->AddComponent<Tovaro::Core::GameController>();
}

void RegisterGameScene() {
  const std::string name(kGameScene);
  if (!engine::Scenes::Has(name)) engine::Scenes::Register(name, BuildGameScene);
}

void Install(app::GameHooks& hooks) {
  hooks.setUp = [](engine::World& world, const app::Options&) {
    RegisterGameScene();
    world.LoadScene(kGameScene);
  };
}

}  // namespace level
