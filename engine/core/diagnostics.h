#pragma once
// Small helpers for error reports: a guarded call that logs what escapes it, and the readable name of a type.
#include <exception>
#include <string>
#include <typeinfo>

#include "engine/core/log.h"

namespace engine {

// Runs `f`. An exception escaping it is a game bug in one call (a component's Awake, a trigger listener): it is
// logged as an error, "<call> in '<name>': <what>", and goes no further, so that the frame and the other listeners
// go on. `nameOf()` gives the name of what was called and is asked only then, after `f`, so it must not assume the
// callee survived (read it through a handle).
template <class NameOf, class F>
void Guarded(const char* call, NameOf&& nameOf, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Error("{} in '{}': {}", call, nameOf(), e.what());
  } catch (...) {
    Log::Error("{} in '{}': unknown exception", call, nameOf());
  }
}

// The readable (demangled) name of a type, e.g. "Tovaro::Gameplay::PlayerSpawn"; the raw name if that fails.
std::string TypeName(const std::type_info& type);

}  // namespace engine
