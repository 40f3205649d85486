#include "image/divide_by_count.h"

#include <gtest/gtest.h>

namespace {

#ifdef __SSE2__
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
#endif

} // namespace
