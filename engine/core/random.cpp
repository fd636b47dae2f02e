#include "engine/core/random.h"

#include <algorithm>

namespace engine {
namespace {

// xoshiro256** (Blackman and Vigna), seeded through splitmix64 so that any 64-bit seed, zero included, gives a
// well-mixed non-zero state. Both are fixed algorithms: a seed gives the same numbers everywhere.
struct Xoshiro {
  uint64_t s[4];
};

constexpr uint64_t SplitMix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

constexpr Xoshiro FromSeed(uint64_t seed) {
  Xoshiro g{};
  for (uint64_t& w : g.s) w = SplitMix64(seed);
  return g;
}

constexpr uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Runs are deterministic unless seeded: the default seed is 1.
constexpr uint64_t kDefaultSeed = 1;
Xoshiro g_gen = FromSeed(kDefaultSeed);

// A uniform integer in [0, range) for 0 < range <= 2^32, without modulo bias (Lemire's multiply-and-reject on the
// top 32 bits of each draw).
uint32_t Below(uint64_t range) {
  if (range == (uint64_t{1} << 32)) return static_cast<uint32_t>(Random::NextU64() >> 32);
  const uint32_t r = static_cast<uint32_t>(range);
  uint64_t m = (Random::NextU64() >> 32) * r;
  uint32_t low = static_cast<uint32_t>(m);
  if (low < r) {
    const uint32_t threshold = static_cast<uint32_t>(-r) % r;  // 2^32 mod r
    while (low < threshold) {
      m = (Random::NextU64() >> 32) * r;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<uint32_t>(m >> 32);
}

}  // namespace

void Random::Seed(uint64_t seed) { g_gen = FromSeed(seed); }

uint64_t Random::NextU64() {
  uint64_t* s = g_gen.s;
  const uint64_t result = Rotl(s[1] * 5, 7) * 9;
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // The width fits in 64 bits even for the full int range (at most 2^32 - 1).
  const uint64_t width = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  return static_cast<int>(static_cast<int64_t>(minInclusive) + Below(width));
}

float Random::Value() {
  // The top 24 bits: every value k / (2^24 - 1) for k in 0..2^24-1, both 0 and 1 included, each as likely.
  constexpr float kSteps = 16777215.0f;  // 2^24 - 1, exact in a float
  return static_cast<float>(NextU64() >> 40) / kSteps;
}

float Random::Range(float min, float max) {
  const float t = Value();
  const float v = min + (max - min) * t;
  // Rounding of the product may step a hair past an end; the ends are promised, so clamp. Reversed ends are
  // accepted (the result lies between them).
  const float lo = std::min(min, max);
  const float hi = std::max(min, max);
  return std::clamp(v, lo, hi);
}

}  // namespace engine
