// Float shortcuts against the library calls they stand for, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "engine/core/float_ops.h"

namespace {

TEST(FloatOpsTest, RemainderGivesTheLibrarysBitsOnEitherSideOfHalfAPeriod) {
  constexpr float pi = std::numbers::pi_v<float>;
  const float inf = std::numeric_limits<float>::infinity();
  for (const float period : {2.0f * pi, 360.0f, 1.0f}) {
    const float half = period * 0.5f;
    // Exact halves are ties, which std::remainder settles toward the even quotient: with period
    // 360, 180 stays 180 (quotient 0) while 540 gives -180 (quotient 2).
    const float xs[] = {0.0f, -0.0f, 1e-30f, -1e-30f, 0.25f, -0.25f, half, -half,
                        std::nextafter(half, 0.0f), std::nextafter(half, inf), std::nextafter(-half, 0.0f),
                        std::nextafter(-half, -inf), period, -period, 1.5f * period, -2.5f * period,
                        3.5f * period, 1e6f, -1e7f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    for (const float x : xs) {
      const float want = std::remainder(x, period), got = engine::Remainder(x, period);
      // An infinite or NaN x gives NaN, which never equals itself and has no single bit pattern,
      // so only being NaN is compared.
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << x << " over " << period;
        continue;
      }
      // Comparing bits tells -0.0f from 0.0f, which == would not: x = -period must give -0.0f.
      EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << x << " over " << period;
    }
  }
}

}  // namespace
