#include "game/core/game_controller.h"

#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "game/core/data_manager.h"
#include "game/core/gameplay_events.h"
#include "game/core/strings.h"
#include "game/progression/upgrade_system.h"
#include "game/tutorial/tutorial_flow.h"

namespace Tovaro::Core {

namespace {
engine::Ref<GameController>& Current() {
  static engine::Ref<GameController> current;
  return current;
}

// A step that fails is logged and the start-up goes on: the scene is being built, and the rest of it (and the
// frame tick) must still come up.
template <class F>
void Step(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    engine::Log::Error("GameController: {} failed: {}", what, e.what());
  }
}
}  // namespace

GameController* GameController::Instance() { return Current().Get(); }

void GameController::Awake() {
  world().clock().targetFrameRate = kTargetFrameRate;

  if (GameController* registered = Simulation::GetModel<GameController>();
      registered && registered != this && !registered->gameObject().destroyRequested()) {
    world().Destroy(&gameObject());
  } else {
    Simulation::SetModel<GameController>(this);
    Current() = engine::Ref<GameController>(this);
  }

  Step("loading the saved game", [] { DataManager::Initialized(); });
  Step("applying the saved upgrade levels", [this] {
    if (!model || !model->upgradeSystem) {
      engine::Log::Error("GameController: the scene model has no upgradeSystem; the player keeps its own values");
      return;
    }
    model->upgradeSystem->SetAllData(1);
  });
  Step("scheduling the opening events", [this] { ScheduleOpeningEvents(); });
  Step("starting the tutorial", [] { Tovaro::Tutorial::StartTutorial(); });
}

void GameController::ScheduleOpeningEvents() {
  engine::Preferences& prefs = engine::Preferences::Instance();
  const std::string key(STRINGS::FIRST_INTERACTION);
  if (prefs.GetInt(key, 0) == 0) {
    Simulation::Schedule<Gameplay::FirstInteractionOfTheGame>(0.0f);
    prefs.SetInt(key, 1);
  }
  Simulation::Schedule<Gameplay::PlayerSpawn>(0.0f);
}

void GameController::OnEnable() {
  // Switched back on while still the registered controller: it drives the tick again.
  if (!Current() && Simulation::GetModel<GameController>() == this) Current() = engine::Ref<GameController>(this);
}

void GameController::Start() {
  if (gameObject().destroyRequested()) return;  // a second controller, on its way out
  Step("scheduling the opening events", [this] { ScheduleOpeningEvents(); });
}

void GameController::Update() {
  if (Instance() != this) return;
  try {
    Simulation::Tick();
  } catch (const std::exception& e) {
    // The failing event is dropped; the events still due run in the next frame.
    engine::Log::Error("A gameplay event failed: {}", e.what());
  }
}

void GameController::OnDisable() {
  if (Instance() == this) Current().Reset();
}

}  // namespace Tovaro::Core
