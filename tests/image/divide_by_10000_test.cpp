/*
 * Compares the four-lane division by 10000 with C++ integer division for every sum from 0 to
 * 2,550,000, which is 255 weighted by 100 twice.
 */
#include "image/division/divide_by_10000.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(DivideBy10000Test, EveryWeightedSumTheInterpolationCanMake) {
  for (int32_t sum = 0; sum <= 2550000; sum += 4) {
    int32_t quotients[4];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(quotients),
                     DivideBy10000(_mm_setr_epi32(sum, sum + 1, sum + 2, sum + 3)));
    for (int32_t k = 0; k < 4 && sum + k <= 2550000; ++k)
      ASSERT_EQ(quotients[k], (sum + k) / 10000) << sum + k;
  }
}

} // namespace
