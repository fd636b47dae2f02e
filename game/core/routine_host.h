#pragma once
// Runs timed routines for code that is not a scene component (the state machines). The host is a hidden component
// on its own scene object ("RoutineHost"), made on first use in the current world; it is never listed, never saved
// and survives scene switches. Each world has its own host: routines started while a world is current belong to
// that world. Destroying the host (or its world) ends its routines; the next use makes a new one.
#include "engine/routine/routine.h"
#include "engine/scene/component.h"

namespace Tovaro::Core {

// No behaviour of its own: it only owns the routines started through RoutineHost.
class RoutineHostComponent : public engine::Component {};

class RoutineHost {
 public:
  // The live host of the current world, made if missing or destroyed.
  static RoutineHostComponent& Instance();
  // The live host of the current world, or null; never makes one.
  static RoutineHostComponent* Existing();
  // Starts the routine on the host; it runs at once up to its first suspension. An empty handle when it finished
  // within the call.
  static engine::RoutineHandle StartRoutine(engine::Routine routine);
  // Stops that routine and clears the caller's handle. An unset handle is ignored.
  static void StopRoutine(engine::RoutineHandle& handle);
};

}  // namespace Tovaro::Core
