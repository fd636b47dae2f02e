/*
 * Runs a task once after a delay, through a coroutine that a component hosts.
 */
#include "game/ui/timer.h"

#include <algorithm>

#include "engine/scene/component.h"

namespace Nubra::UI {

engine::RoutineHandle Timer::Schedule(engine::Component* _behaviour, float delay, Task task) {
  if (!_behaviour || !task) return {};
  return _behaviour->StartRoutine(DoTask(std::move(task), std::max(delay, 0.0f)));
}

// By value: the coroutine frame owns the task, which must outlive Schedule's return.
engine::Routine Timer::DoTask(Task task, float delay) {
  co_await engine::WaitSeconds(delay);
  task();
}

}  // namespace Nubra::UI
