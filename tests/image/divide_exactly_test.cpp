#include "image/division/divide_exactly.h"

#include <gtest/gtest.h>

namespace {

// Within one quotient q the product's error grows with the sum, so the sum q·n + n − 1 is the
// first to go wrong if any does; checking it for every q and every n covers all sums.
TEST(DivideExactlyTest, EveryBlockSizeBelowTheLimitDividesTheLargestSumOfEachQuotient) {
  for (uint32_t n = 1; n < kReciprocalLimit; ++n) {
    const Reciprocal reciprocal = ReciprocalOf(n);
    ASSERT_LE(reciprocal.multiplier, (1u << 31) + 1) << n;
    for (uint32_t q = 0; q < 255; ++q)
      ASSERT_EQ(DivideExactly(q * n + n - 1, reciprocal), q) << q * n + n - 1 << " / " << n;
    ASSERT_EQ(DivideExactly(255 * n, reciprocal), 255u) << n;
  }
}

TEST(DivideExactlyTest, SmallBlockSizesDivideEverySum) {
  for (uint32_t n = 1; n <= 300; ++n) {
    const Reciprocal reciprocal = ReciprocalOf(n);
    for (uint32_t sum = 0; sum <= 255 * n; ++sum)
      ASSERT_EQ(DivideExactly(sum, reciprocal), sum / n) << sum << " / " << n;
  }
}

} // namespace
