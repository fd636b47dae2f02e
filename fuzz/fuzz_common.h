#pragma once
// What every fuzz target shares: a quiet log.

#include "engine/core/log.h"

namespace fuzz {

inline void Quiet() {
  static bool done = [] {
    engine::Log::SetStderr(false);
    return true;
  }();
  (void)done;
}

}  // namespace fuzz
