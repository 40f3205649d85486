/*
 * Checks the 32-bit and the 16-bit lane division by a count against C++ integer division, for each
 * count from 1 to kMaxLaneCount and each sum that many bytes can reach, 0 to 255 * n. The divisor
 * is prepared once per count.
 */
#include "image/division/divide_by_count.h"

#include <gtest/gtest.h>

namespace {

TEST(DivideByCountTest, EverySumOfEveryBlockSizeUpToTheLimit) {
  for (int32_t n = 1; n <= kMaxLaneCount; ++n) {
    const CountDivisor divisor = CountDivisorOf(n);
    for (int32_t sum = 0; sum <= 255 * n; sum += 4) {
      int32_t quotients[4];
      _mm_storeu_si128(reinterpret_cast<__m128i *>(quotients),
                       DivideByCount(_mm_setr_epi32(sum, sum + 1, sum + 2, sum + 3), divisor));
      for (int32_t k = 0; k < 4 && sum + k <= 255 * n; ++k)
        ASSERT_EQ(quotients[k], (sum + k) / n) << sum + k << " / " << n;
    }
  }
}

TEST(DivideByCountTest, EverySumOfEveryBlockSizeUpToTheLimitInWords) {
  for (int32_t n = 1; n <= kMaxLaneCount; ++n) {
    const WordDivisor divisor = WordDivisorOf(n);
    for (int32_t sum = 0; sum <= 255 * n; sum += 8) {
      uint16_t quotients[8];
      const __m128i sums = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(sum)),
                                         _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(quotients), DivideWordsByCount(sums, divisor));
      // Skips lanes beyond the largest sum: for n = 2 the last vector holds 504 to 511, but only
      // 504 to 510 can occur.
      for (int32_t k = 0; k < 8 && sum + k <= 255 * n; ++k)
        ASSERT_EQ(quotients[k], (sum + k) / n) << sum + k << " / " << n;
    }
  }
}

} // namespace
