/*
 * Finds the Animator on its own object when first needed, keeps it, and forwards trigger and
 * length requests to it through Resolve, so none of them depends on Start having run.
 */
#include "game/ui/animator_class.h"

#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"

namespace Nubra::UI {

namespace {
constexpr std::string_view kNotAttached = "Animator is not attached";
}

void AnimatorClass::Start() {
  if (!animator) animator = gameObject().GetComponent<engine::Animator>();
}

engine::Animator* AnimatorClass::Resolve() {
  // A dialog may be closed in the frame it was made, before Start: look on the object then too.
  if (!animator) animator = gameObject().GetComponent<engine::Animator>();
  return animator.Get();
}

bool AnimatorClass::HasTrigger(std::string_view triggerName) {
  engine::Animator* a = Resolve();
  if (!a) {
    engine::Log::Error(kNotAttached);
    return false;
  }
  return a->HasTrigger(triggerName);
}

void AnimatorClass::SetTrigger(std::string_view parameter) {
  engine::Animator* a = Resolve();
  if (!a) {
    engine::Log::Error(kNotAttached);
    return;
  }
  // An unknown name returns before the zero step as well, so the state now playing is left
  // undisturbed.
  if (!a->HasTrigger(parameter)) {
    engine::Log::Error(std::string("Animator has no trigger named ") + std::string(parameter));
    return;
  }
  a->SetTrigger(parameter);
  a->Step(0.0f);
}

float AnimatorClass::GetCurrentAnimationLenght() {
  engine::Animator* a = Resolve();
  if (!a) {
    engine::Log::Error(kNotAttached);
    return 0.0f;
  }
  const float length = a->GetCurrentStateLength();
  // NaN, infinity, zero and negative lengths all come out as 0, so a caller that waits this long
  // never gets an endless or undefined wait.
  return std::isfinite(length) && length > 0.0f ? length : 0.0f;
}

}  // namespace Nubra::UI
