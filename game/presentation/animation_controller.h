#pragma once
// The animation driver of the player, customers and workers: it sets the animator parameters that the character's
// state graph reacts to ("State": the AnimationType value; "Speed": a playback factor).
#include <cstdint>

#include "engine/anim/animator.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"

class AnimationController : public engine::Component {
 public:
  enum class AnimationType : int32_t { Idle = 0, Walk = 1, Collect = 2, WalkWithBag = 3, ExitWitoutBag = 4 };

  engine::Ref<engine::Animator> anim;  // the animator of its own object, taken when the component wakes

  void SetAnimation(AnimationType type);
  // True when SetAnimation(type) would change nothing: the animator already has it, or there is no animator.
  // False when the animator lacks the parameter (SetAnimation then says so).
  bool Shows(AnimationType type) {
    engine::Animator* a = anim.Get();
    return !a || a->IntegerIs(state_, "State", static_cast<int>(type));
  }
  void SetSpeed(float speed);

  void Awake() override;

 private:
  // The parameters' places in `anim`: the states set the animation every frame while a character waits.
  engine::AnimatorParameterId state_;
  engine::AnimatorParameterId speed_;
};
