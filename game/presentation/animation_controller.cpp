/*
 * Passes animation requests on as animator parameter writes; while the animator reference is
 * empty, both setters do nothing.
 */
#include "game/presentation/animation_controller.h"

#include "engine/anim/animator.h"
#include "engine/scene/scene_object.h"

void AnimationController::Awake() {
  // A reference assigned before waking is kept; only an empty one is looked up.
  if (!anim) anim = engine::Ref<engine::Animator>(gameObject().GetComponent<engine::Animator>());
}

void AnimationController::SetAnimation(AnimationType type) {
  if (engine::Animator* a = anim.Get()) a->SetInteger(state_, "State", static_cast<int>(type));
}

void AnimationController::SetSpeed(float speed) {
  if (engine::Animator* a = anim.Get()) a->SetFloat(speed_, "Speed", speed);
}
