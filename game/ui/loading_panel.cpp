/*
 * Starts a scene load with activation held back, eases a slider towards its progress each frame,
 * and allows activation a short delay after the bar fills.
 */
#include "game/ui/loading_panel.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace Tovaro::UI {

void LoadingPanel::Start() { StartRoutine(LoadScene()); }

engine::Routine LoadingPanel::LoadScene() {
  if (loader) operation = loader(kGameSceneIndex);
  if (operation)
    operation->SetAllowSceneActivation(false);
  else
    engine::Log::Error("LoadingPanel: no scene with build index {}; the loading screen stays", kGameSceneIndex);
  co_await engine::NextFrame{};
}

void LoadingPanel::Update() {
  if (!operation) return;
  engine::Slider* bar = slider.Get();
  if (!bar) return;
  // Dividing by kReadyProgress makes a load that has reached that point count as a full bar.
  const float target = std::clamp(operation->progress() / kReadyProgress, 0.0f, 1.0f);
  const float factor = world().clock().deltaTime * kFillRate;
  const float v = bar->value();
  bar->SetValue(v + (target - v) * factor);
  // Easing closes only part of the gap each time, so the bar jumps to full here instead of
  // creeping.
  if (bar->value() >= kReadyProgress) {
    bar->SetValue(1.0f);
    Invoke("LoadGame", kActivateDelay, [this] { LoadGame(); });
  }
}

void LoadingPanel::LoadGame() {
  if (operation) operation->SetAllowSceneActivation(true);
}

}  // namespace Tovaro::UI
