#pragma once
// The animation driver of the player, customers and workers: it sets the animator parameters that the character's
// state graph reacts to ("State": the AnimationType value; "Speed": a playback factor).
#include <cstdint>

#include "engine/scene/component.h"
#include "engine/scene/object.h"

namespace engine {
class Animator;
}

class AnimationController : public engine::Component {
 public:
  enum class AnimationType : int32_t { Idle = 0, Walk = 1, Collect = 2, WalkWithBag = 3, ExitWitoutBag = 4 };

  engine::Ref<engine::Animator> anim;  // the animator of its own object, taken when the component wakes

  void SetAnimation(AnimationType type);
  void SetSpeed(float speed);

  void Awake() override;
};
