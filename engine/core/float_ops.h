#pragma once
// Float operations that give a library call's bits for less than the call, where the call is hot.
#include <cmath>

namespace engine {

// std::remainder(x, period) bit for bit (period > 0), without the library call in the usual case: within half a
// period either way the nearest multiple is 0 (at exactly half, the even one), and the remainder is x itself, of
// either sign. Anything else (larger, infinite, not a number) goes to the library.
inline float Remainder(float x, float period) {
  if (std::abs(x) <= period * 0.5f) return x;
  return std::remainder(x, period);
}

}  // namespace engine
