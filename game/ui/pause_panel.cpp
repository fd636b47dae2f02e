#include "game/ui/pause_panel.h"

#include <exception>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "game/core/data_manager.h"

namespace Tovaro::UI {

void PausePanel::Awake() {
  if (engine::SceneObject* c = card.Get()) c->SetActive(false);
}

void PausePanel::OnDestroy() {
  // The clock must not stay stopped for the next scene.
  if (paused()) {
    world().clock().paused = false;
    engine::Audio::Mixer().Pause(false);
  }
}

void PausePanel::PauseGame() {
  if (userPaused_) return;
  userPaused_ = true;
  Apply();
  engine::Log::Info("paused by the player");
  // As the app does when it may be killed: the player who pauses may well close the game next.
  try {
    if (engine::Preferences::IsOpen()) engine::Preferences::Instance().Flush();
    DataManager::Flush();
  } catch (const std::exception& e) {
    engine::Log::Error("the game could not be saved: {}", e.what());
  }
}

void PausePanel::ResumeGame() {
  if (!userPaused_) return;
  userPaused_ = false;
  Apply();
  engine::Log::Info("resumed by the player");
}

void PausePanel::SetAppPaused(bool paused) {
  if (appPaused_ == paused) return;
  appPaused_ = paused;
  Apply();
}

void PausePanel::Apply() {
  const bool p = paused();
  world().clock().paused = p;
  // The frontend lets the sound go when the app comes back; a pause the player asked for holds it again.
  engine::Audio::Mixer().Pause(p);
  if (engine::SceneObject* c = card.Get()) c->SetActive(p);
}

void PausePanel::OnAppPaused(engine::World& world, bool paused) {
  if (PausePanel* panel = world.FindObjectOfType<PausePanel>()) panel->SetAppPaused(paused);
}

}  // namespace Tovaro::UI
