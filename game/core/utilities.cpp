/*
 * The two threshold comparisons draw a random number only on the failing side; ValueNear draws
 * none.
 */
#include "game/core/utilities.h"

#include <cmath>

#include "engine/core/random.h"

namespace Tovaro::Core {

bool Fuzzy::ValueLessThan(float value, float test, float fuzz) {
  const float d = value - test;
  if (d < 0.0f) return true;
  // With value 105, test 100 and fuzz 0.1, d is 5, so the answer is true when the draw exceeds
  // 0.5.
  return engine::Random::Value() > d / (test * fuzz);
}

bool Fuzzy::ValueGreaterThan(float value, float test, float fuzz) {
  const float d = value - test;
  if (d >= 0.0f) return true;
  return engine::Random::Value() > -d / (test * fuzz);
}

bool Fuzzy::ValueNear(float value, float test, float fuzz) { return std::fabs(1.0f - value / test) < fuzz; }

float Fuzzy::Value(float value, float fuzz) { return value + value * engine::Random::Range(-fuzz, fuzz); }

}  // namespace Tovaro::Core
