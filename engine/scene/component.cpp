/*
 * Reaches the world through the owning object and passes enable changes and routines on to it. A
 * delayed call is an ordinary routine hosted here, its handle kept beside a name, so stopping the
 * host's routines cancels it too. Entries of ended calls linger until a later Invoke or cancel
 * drops them, so an entry alone does not mean a pending call.
 */
#include "engine/scene/component.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

Component::~Component() {
  // StopAll also detaches a routine that is still mid-step, so its later end does not touch this
  // freed component.
  if (owner_ && !routineIds_.empty()) owner_->world().routines().StopAll(this);
}

Transform& Component::transform() const { return owner_->transform(); }
World& Component::world() const { return owner_->world(); }
const std::string& Component::name() const { return owner_->name(); }

bool Component::isActiveAndEnabled() const {
  return awoken_ && enabled_ && !dead_ && owner_ && owner_->activeInHierarchy();
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (on && owner_) {
    owner_->world().StartMayBeDue();
    owner_->world().Unpark(this);
  }
  if (!owner_ || !awoken_ || dead_ || !owner_->activeInHierarchy()) return;
  if (on && !onEnableCalled_) {
    world().CallEnable(this);
  } else if (!on && onEnableCalled_) {
    world().CallDisable(this);
  }
}

RoutineHandle Component::StartRoutine(Routine routine) {
  // A refused routine never runs a step: the by-value parameter destroys its frame on return.
  if (!owner_ || !owner_->activeInHierarchy() || dead_) {
    Log::Error("Routine not started: '{}' is inactive", owner_ ? owner_->name() : std::string("?"));
    return {};
  }
  return world().routines().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle& handle) {
  if (!handle) return;
  if (owner_) world().routines().Stop(handle);
  handle = {};
}

void Component::StopAllRoutines() {
  if (owner_) world().routines().StopAll(this);
}

namespace {
// Parameters are by value so that the coroutine frame keeps fn alive after Invoke returns.
Routine DelayedCall(float seconds, std::function<void()> fn) {
  co_await WaitSeconds(seconds);
  fn();
}
}  // namespace

void Component::Invoke(std::string name, float seconds, std::function<void()> fn) {
  // Drop finished ones first so the list stays short.
  std::erase_if(invocations_, [this](const Invocation& i) { return !world().routines().IsRunning(i.handle); });
  RoutineHandle h = StartRoutine(DelayedCall(seconds, std::move(fn)));
  if (h) invocations_.push_back({std::move(name), h});
}

void Component::CancelInvoke(std::string_view name) {
  for (auto& i : invocations_)
    if (i.name == name) StopRoutine(i.handle);
  // StopRoutine emptied the handles of the matches, so duplicates of a name all go.
  std::erase_if(invocations_, [](const Invocation& i) { return !i.handle; });
}

void Component::CancelInvoke() {
  for (auto& i : invocations_) StopRoutine(i.handle);
  invocations_.clear();
}

bool Component::IsInvoking(std::string_view name) const {
  // Still true while fn itself runs, since its routine has not ended yet.
  for (auto& i : invocations_)
    if (i.name == name && world().routines().IsRunning(i.handle)) return true;
  return false;
}

}  // namespace engine
