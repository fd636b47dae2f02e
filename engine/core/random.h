#pragma once
// Seeded random numbers. One process-wide generator (the --seed flag); our own distributions so that a seed gives
// the same numbers on every platform and standard library.
#include <cstdint>

namespace engine {

class Random {
 public:
  static void Seed(uint64_t seed);
  // An integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // A float in [min, max] (both ends inclusive).
  static float Range(float min, float max);
  // A float in [0, 1].
  static float Value();
  static uint64_t NextU64();
};

}  // namespace engine
