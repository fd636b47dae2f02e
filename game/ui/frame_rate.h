#pragma once
// The frame-rate read-out: "FPS: " and the smoothed frame rate, shown while the player's setting asks for it or
// after F3 (F3 again hides it). It reads the frame's own duration, so a paused game still shows its frame rate.
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/widgets.h"

namespace Tovaro::UI {

class FrameRate : public engine::Component {
 public:
  float deltaTime = 0.0f;  // smoothed frame time, seconds; starts at 0
  engine::Ref<engine::Label> frameRateTxt;

  // deltaTime += (frame time - deltaTime) x 0.1, then "FPS: " and the smallest whole number not below
  // 1 / deltaTime. A frame of no duration leaves both as they are.
  void Step(float frameSeconds);
  void Update() override;
};

// On the HUD: keeps the read-out's object (`readout`) on exactly while the setting or the F3 switch says so.
class FrameRateSwitch : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> readout;
  bool keyOn = false;  // flipped by F3 for the run
  void Update() override;
};

}  // namespace Tovaro::UI
