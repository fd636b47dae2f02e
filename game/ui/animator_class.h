#pragma once
// The IAnimator of a dialog over the engine's Animator: triggers by name and the length of the state now playing.
//
// A trigger fired here is taken at once (the animator steps by zero time), so the length read right after
// SetTrigger("show") is the length of the show animation that trigger started, not of the state it left.
#include <string_view>

#include "engine/anim/animator.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/ui/window_types.h"

namespace Nubra::UI {

class AnimatorClass : public engine::Component, public IAnimator {
 public:
  engine::Ref<engine::Animator> animator;  // set by the template, else the Animator on this object

  // Without an animator each logs "Animator is not attached" (and answers false / 0).
  bool HasTrigger(std::string_view triggerName) override;
  // A name that is not a trigger parameter (a float or bool one, or none) logs "Animator has no trigger named "
  // followed by the name.
  void SetTrigger(std::string_view parameter) override;
  // Seconds of the state now playing at its current rate; 0 on any failure.
  float GetCurrentAnimationLenght() override;

  void Start() override;

 private:
  engine::Animator* Resolve();
};

}  // namespace Nubra::UI
