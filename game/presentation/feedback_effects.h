#pragma once
// Small components that make the shop feel alive: punches and shakes of an object, a constant spin, a pointing
// arrow shown and hidden, and doors that swing open for whoever stands in the doorway. The motion is the tween
// system's; these only pick the tween and its parameters.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/tween/tween.h"

namespace engine {
class Collider;
}

namespace Tovaro::Utility {

enum class PunchType : int32_t { Position = 0, Rotation = 1, Scale = 2 };
enum class ShakeType : int32_t { Position = 0, Rotation = 1, Scale = 2 };

class DoPunchJuciy : public engine::Component {
 public:
  PunchType type = PunchType::Position;
  float duration = 0.5f;      // seconds per punch, > 0
  glm::vec3 punch{0.0f};      // scene units (Position) or Euler degrees (Rotation)
  int32_t vibrato = 10;       // vibrations per second, >= 1

  // Position: PunchPosition; Rotation: PunchRotation; Scale: nothing.
  void ShowAnim(bool isLoop);
  // Punches the position; with the loop set, again each time a punch completes.
  void PunchPosition();
  // Loop: a punch of the rotation back and forth for ever. No loop: one fading rotation shake, randomness 90.
  void PunchRotation();
  bool isLoop() const { return _isLoop; }

  void OnDisable() override;

 private:
  bool _isLoop = false;
  engine::TweenHandle tween_;
};

class DoShakeJuciy : public engine::Component {
 public:
  ShakeType type = ShakeType::Rotation;
  float duration = 0.5f;        // seconds per shake, > 0
  glm::vec3 strenght{0.0f};     // Euler degrees per axis
  int32_t vibrato = 10;         // shakes per second, >= 1

  // Rotation: ShakeRotation; Position and Scale: nothing.
  void ShowAnim(bool isLoop);
  // A fading shake of the rotation, randomness 90; with the loop set, again each time it completes.
  void ShakeRotation();
  bool isLoop() const { return _isLoop; }

  void OnDisable() override;

 private:
  bool _isLoop = false;
  engine::TweenHandle tween_;
};

// A constant spin about one world axis. Any other rotation of the object is overwritten every frame.
class Rotation_Juci : public engine::Component {
 public:
  enum class RotateDirection : int32_t { Xpos = 0, Ypos = 1, Zpos = 2 };
  RotateDirection direction = RotateDirection::Ypos;
  float t = 0.0f;       // the current angle, degrees (kept within -360..360 so it never loses precision)
  float speed = 90.0f;  // degrees per second; a positive speed turns toward negative angles

  void Update() override;
};

// A pointing arrow that is shown and hidden by switching its own object.
class ArrowAnimation : public engine::Component {
 public:
  void ShowAnim();
  void EndAnim();
};

// A door whose trigger volume covers the doorway: the leaf swings open when the first visitor enters and closes
// when the last one leaves (a second visitor leaving earlier, or entering meanwhile, changes nothing). Visitors
// that go away inside the doorway count as leaving, since the physics world reports their exit.
class Door : public engine::Component {
 public:
  glm::vec3 endOpenValue{0.0f, 90.0f, 0.0f};  // the leaf's local Euler angles when open, degrees
  glm::vec3 endCloseValue{0.0f};              // and when closed
  float duration = 0.35f;                     // seconds per swing, >= 0
  engine::Ref<engine::SceneObject> obj;       // the door leaf

  bool isOpen() const { return open_; }
  size_t visitors() const { return inside_.size(); }

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  void Swing(bool open);
  std::vector<engine::Ref<engine::Collider>> inside_;
  bool open_ = false;
};

}  // namespace Tovaro::Utility
