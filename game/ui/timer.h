#pragma once
// A delayed task run by a routine on a component: it belongs to that component, so when the component's object is
// switched off or destroyed first the task never runs. A task never runs in the frame it was scheduled in, even
// with a zero delay.
#include <functional>

#include "engine/routine/routine.h"

namespace engine {
class Component;
}

namespace Nubra::UI {

class Timer {
 public:
  using Task = std::function<void()>;

  // delay: seconds of game time, >= 0 (negative reads as 0). An empty handle when the component cannot host
  // routines (null, or its object is inactive): then the task never runs.
  static engine::RoutineHandle Schedule(engine::Component* _behaviour, float delay, Task task);

 private:
  static engine::Routine DoTask(Task task, float delay);
};

}  // namespace Nubra::UI
