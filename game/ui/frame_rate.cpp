/*
 * Averages frame times into a frame-rate label and switches that label's object on or off by key
 * or setting.
 */
#include "game/ui/frame_rate.h"

#include <cmath>
#include <string>

#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/presentation/player_settings.h"

namespace Tovaro::UI {

void FrameRate::Step(float frameSeconds) {
  // The negated comparison also rejects NaN; one NaN or infinity would stay in the average for
  // good.
  if (!(frameSeconds > 0.0f) || !std::isfinite(frameSeconds)) return;
  // Starting from 0, a first frame of 1/60 s gives about 0.00167, so the label opens near 600 and
  // settles towards 60.
  deltaTime += (frameSeconds - deltaTime) * 0.1f;
  if (engine::Label* label = frameRateTxt.Get())
    label->text = "FPS: " + std::to_string(static_cast<long long>(std::ceil(1.0f / deltaTime)));
}

void FrameRate::Update() { Step(world().clock().unscaledDeltaTime); }

void FrameRateSwitch::Update() {
  if (engine::Input::GetKeyDown(engine::Key::F3)) keyOn = !keyOn;
  const bool show = keyOn || Presentation::PlayerSettings::Get(Presentation::Setting::ShowFrameRate);
  if (engine::SceneObject* r = readout.Get(); r && r->activeSelf() != show) r->SetActive(show);
}

}  // namespace Tovaro::UI
