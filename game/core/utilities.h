#pragma once
// Small helpers: the spawn-point marker, vector helpers and randomised comparisons.
#include <glm/glm.hpp>

#include "engine/scene/component.h"

namespace Tovaro::Core {

// An empty marker placed in the level; no code looks it up.
class SpawnPoint : public engine::Component {};

class Extensions {
 public:
  static glm::vec3 RemoveY(const glm::vec3& v) { return {v.x, 0.0f, v.z}; }
  static glm::vec3 JustX(const glm::vec3& v) { return {v.x, 0.0f, 0.0f}; }
};

// Comparisons that are sometimes true near the threshold. r is Random::Value() (uniform in [0, 1]); fuzz is a
// fraction of `test` (0.1: the answer starts to blur within 10% of it).
class Fuzzy {
 public:
  // d = value - test: true if d < 0, otherwise r > d / (test * fuzz).
  static bool ValueLessThan(float value, float test, float fuzz);
  // d = value - test: true if d >= 0, otherwise r > -d / (test * fuzz).
  static bool ValueGreaterThan(float value, float test, float fuzz);
  // |1 - value / test| < fuzz.
  static bool ValueNear(float value, float test, float fuzz);
  // value + value * u, u uniform in [-fuzz, fuzz].
  static float Value(float value, float fuzz);
};

}  // namespace Tovaro::Core
