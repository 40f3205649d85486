#include "image/division/divide_by_400.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Four source columns of 255 in quarters: the largest sum a quarter step can make.
constexpr int32_t kLargestSum = 4 * 25500;

TEST(DivideBy400Test, EveryQuarterWeightedSumTheInterpolationCanMake) {
  for (int32_t sum = 0; sum <= kLargestSum; sum += 8) {
    int16_t quotients[8];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(quotients),
                     DivideBy400(_mm_setr_epi32(sum, sum + 1, sum + 2, sum + 3),
                                 _mm_setr_epi32(sum + 4, sum + 5, sum + 6, sum + 7)));
    for (int32_t k = 0; k < 8 && sum + k <= kLargestSum; ++k)
      ASSERT_EQ(quotients[k], (sum + k) / 400) << sum + k;
  }
}

} // namespace
