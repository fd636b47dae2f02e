// The seeded generator: same seed, same numbers, on every platform; exact ranges.
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <vector>

namespace engine {
namespace {

class RandomTest : public ::testing::Test {
 protected:
  void TearDown() override { Random::Seed(1); }
};

TEST_F(RandomTest, SameSeedSameSequence) {
  auto draw = [](uint64_t seed) {
    Random::Seed(seed);
    std::vector<uint64_t> v;
    for (int i = 0; i < 64; ++i) v.push_back(Random::NextU64());
    v.push_back(static_cast<uint64_t>(Random::Range(0, 1000)));
    v.push_back(static_cast<uint64_t>(Random::Range(0.0f, 1.0f) * 1e6f));
    return v;
  };
  EXPECT_EQ(draw(42), draw(42));
  EXPECT_NE(draw(42), draw(43));
}

// Pinned against an independent implementation of splitmix64-seeded xoshiro256** and of the range and float
// mappings: a change here changes every seeded run and every recorded autoplay.
TEST_F(RandomTest, SequenceIsPinned) {
  Random::Seed(1);
  EXPECT_EQ(Random::NextU64(), 0xb3f2af6d0fc710c5ull);
  EXPECT_EQ(Random::NextU64(), 0x853b559647364ceaull);
  EXPECT_EQ(Random::NextU64(), 0x92f89756082a4514ull);

  Random::Seed(7);
  std::vector<int> got;
  for (int i = 0; i < 12; ++i) got.push_back(Random::Range(0, 10));
  EXPECT_EQ(got, (std::vector<int>{7, 2, 8, 9, 9, 8, 0, 1, 4, 1, 5, 7}));

  Random::Seed(7);
  EXPECT_FLOAT_EQ(Random::Value(), 0.7005764663563052f);
  EXPECT_FLOAT_EQ(Random::Value(), 0.2787512110919482f);
}

TEST_F(RandomTest, IntRangeExcludesMaxAndCoversEveryValue) {
  struct Case {
    int min, max;
  } cases[] = {{0, 1}, {-3, 3}, {10, 13}, {INT_MAX - 2, INT_MAX}, {INT_MIN, INT_MIN + 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << ")");
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      const int v = Random::Range(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LT(v, c.max);
      seen.insert(v);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.max - c.min));
  }
  // The widest range has no overflow (UBSan watches) and stays in bounds.
  for (int i = 0; i < 1000; ++i) EXPECT_LT(Random::Range(INT_MIN, INT_MAX), INT_MAX);
}

TEST_F(RandomTest, EmptyIntRangeReturnsMinAndDrawsNothing) {
  Random::Seed(5);
  EXPECT_EQ(Random::Range(5, 5), 5);
  EXPECT_EQ(Random::Range(5, 2), 5);
  const uint64_t next = Random::NextU64();
  Random::Seed(5);
  EXPECT_EQ(Random::NextU64(), next);
}

TEST_F(RandomTest, FloatRangeIncludesBothEnds) {
  struct Case {
    float min, max;
  } cases[] = {{0.0f, 1.0f}, {-2.5f, 2.5f}, {3.0f, 3.0f}, {1e-7f, 1.1e-7f}, {10.0f, -10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << " .. " << c.max);
    const float lo = std::min(c.min, c.max), hi = std::max(c.min, c.max);
    float seenLo = hi, seenHi = lo;
    for (int i = 0; i < 5000; ++i) {
      const float v = Random::Range(c.min, c.max);
      ASSERT_GE(v, lo);
      ASSERT_LE(v, hi);
      seenLo = std::min(seenLo, v);
      seenHi = std::max(seenHi, v);
    }
    // The draws spread over the range rather than sticking to one end.
    EXPECT_LE(seenLo, lo + (hi - lo) * 0.01f);
    EXPECT_GE(seenHi, hi - (hi - lo) * 0.01f);
  }
  for (int i = 0; i < 5000; ++i) {
    const float v = Random::Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }
}

}  // namespace
}  // namespace engine
