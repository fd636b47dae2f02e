#pragma once
// Indicators over characters: the filling progress ring (Progress) and the "maximum" label over a full stack
// (PlayerMaxLabel). Logic only: they drive an Image's fill and switch a renderer; the look belongs to the level.
#include <functional>

#include <glm/glm.hpp>

#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/presentation/camera_facing.h"

namespace engine {
class Image;
class SceneObject;
}  // namespace engine

// A ring that fills from 0 to 1 over a timed action and then runs the action. Active only between SetProgress (or
// Show) and its completion or Hide. Every frame it turns to look at the follow camera (plus offset).
class Progress : public engine::Component {
 public:
  glm::vec3 offset{0.0f};              // scene units added to the camera position it looks at
  std::function<void()> action;        // run when a fill completes; may be empty
  engine::Ref<engine::Image> progressImg;

  void Show();
  // Switches the indicator off and stops a running fill, so its action never runs.
  void Hide();
  // Stores the action, shows the ring and fills it from 0 to 1 over `speed` seconds (>= 0); when the fill
  // completes the action runs, then the ring hides. A second call while a fill runs starts a second fill and
  // replaces the action.
  void SetProgress(float speed, std::function<void()> afterShowAction);

  void Update() override;

 private:
  Tovaro::Mechanics::CameraFacing facing_;
};

// The "full" label over the player: shown for 2 seconds each time the stack reaches its maximum, following a
// transform. Each Show starts its own 2-second timer, so quick repeats hide it 2 s after the first.
class PlayerMaxLabel : public engine::Component {
 public:
  static constexpr float kShowSeconds = 2.0f;

  engine::Ref<engine::SceneObject> _follow;  // the object it follows
  glm::vec3 offset{0.0f};                    // scene units added to the followed position
  engine::Ref<engine::Component> _renderer;  // the label's renderer (any drawing component), switched on and off

  void Show();
  void Hide();

  void Start() override { Hide(); }
  void Update() override;

 private:
  engine::Routine HideLater();
};
