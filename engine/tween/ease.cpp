/*
 * Turns linear progress into eased progress: the input is clamped to 0..1, then the enum picks a
 * closed-form curve. No state is kept, so calls are independent. The Back and elastic curves leave
 * 0..1 on the way.
 */
#include "engine/tween/ease.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;  // overshoot of the Back curves (about 10 %)

// Four parabolas that meet at 1, because n equals d squared: at t = 1/d the first gives 1, and the
// second gives 0.25 + 0.75.
float OutBounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

}  // namespace

float ApplyEase(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2.0f - t);
    case Ease::InOutQuad: {
      if (t < 0.5f) return 2.0f * t * t;
      // u falls from 1 to 0 over the second half, so both halves meet at 0.5.
      const float u = -2.0f * t + 2.0f;
      return 1.0f - u * u / 2.0f;
    }
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      const float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      const float u = -2.0f * t + 2.0f;
      return 1.0f - u * u * u / 2.0f;
    }
    case Ease::InBack: return (kBack + 1.0f) * t * t * t - kBack * t * t;
    case Ease::OutBack: {
      const float u = t - 1.0f;
      return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
    }
    case Ease::OutBounce: return OutBounce(t);
    case Ease::OutElastic: {
      if (t <= 0.0f) return 0.0f;
      // Without this the formula would end near 1.0005, not exactly 1.
      if (t >= 1.0f) return 1.0f;
      return std::pow(2.0f, -10.0f * t) * std::sin((10.0f * t - 0.75f) * (2.0f * kPi / 3.0f)) + 1.0f;
    }
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1.0f) / 2.0f;
  }
  // Reached only by a value outside the cases; it acts as Linear.
  return t;
}

}  // namespace engine
