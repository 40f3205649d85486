/*
 * Holds the SSSE3 and AVX2 row blending to plain integer arithmetic, lane by lane. Inputs are two
 * rows' blends in hundredths, 0 to 25500 (255 times 100), and an upper-row weight of 0 to 99
 * percent. The factors are worked out once per fraction and reused for every vector; a processor
 * without the instructions skips the test.
 */
#include "image/interpolation/blend_rows_ssse3.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "image/resample_dib.h"

namespace {

// The exact quotient the interpolation asks for.
int32_t Expected(int32_t lower, int32_t upper, int32_t fraction) {
  // Neither term is negative, so the division rounds down, and the sum stays within 2,550,000.
  // Lower 100, upper 300 and fraction 50 give 20000 / 10000 = 2.
  return ((100 - fraction) * lower + fraction * upper) / 10000;
}

// Every row fraction with every difference between the rows' blends: the estimate of
// floor(ay · d / 100) depends on nothing else. Each vector puts the difference on eight lower
// blends across the range it allows, so the last division meets many hundredths too.
TEST(BlendRowsSsse3Test, EveryFractionAndDifference) {
  if (ProcessorVectorLevel() < VectorLevel::kSsse3)
    GTEST_SKIP() << "no SSSE3";
  for (int32_t fraction = 0; fraction < 100; ++fraction) {
    const RowFactors factors = RowFactorsOf(fraction);
    for (int32_t difference = -25500; difference <= 25500; ++difference) {
      // These bounds keep both rows within 0 to 25500. A difference of -500 lets lower run from
      // 500 to 25500 and upper from 0 to 25000; at either extreme of the difference the range
      // shrinks to a single value and all lanes agree.
      const int32_t lowest = difference < 0 ? -difference : 0;
      const int32_t highest = difference > 0 ? 25500 - difference : 25500;
      int16_t lower[8], upper[8], result[8];
      for (int n = 0; n < 8; ++n) {
        // Dividing by 7 puts lane 0 on the lowest value and lane 7 on the highest.
        lower[n] = static_cast<int16_t>(lowest + (highest - lowest) * n / 7);
        upper[n] = static_cast<int16_t>(lower[n] + difference);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i *>(result),
                       BlendRowsToBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lower)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(upper)),
                                        factors));
      for (int n = 0; n < 8; ++n)
        ASSERT_EQ(result[n], Expected(lower[n], upper[n], fraction))
            << "lower " << lower[n] << " upper " << upper[n] << " fraction " << fraction;
    }
  }
}

// The same for the 16-lane AVX2 form.
GLIMVAR_AVX2 void CheckEveryDifferenceAvx2(int32_t fraction) {
  const RowFactors256 factors = RowFactors256Of(fraction);
  for (int32_t difference = -25500; difference <= 25500; ++difference) {
    const int32_t lowest = difference < 0 ? -difference : 0;
    const int32_t highest = difference > 0 ? 25500 - difference : 25500;
    int16_t lower[16], upper[16], result[16];
    for (int n = 0; n < 16; ++n) {
      lower[n] = static_cast<int16_t>(lowest + (highest - lowest) * n / 15);
      upper[n] = static_cast<int16_t>(lower[n] + difference);
    }
    _mm256_storeu_si256(
        reinterpret_cast<__m256i *>(result),
        BlendRowsToBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(lower)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i *>(upper)), factors));
    for (int n = 0; n < 16; ++n)
      ASSERT_EQ(result[n], Expected(lower[n], upper[n], fraction))
          << "lower " << lower[n] << " upper " << upper[n] << " fraction " << fraction;
  }
}

TEST(BlendRowsSsse3Test, EveryFractionAndDifferenceAvx2) {
  if (ProcessorVectorLevel() < VectorLevel::kAvx2)
    GTEST_SKIP() << "no AVX2";
  for (int32_t fraction = 0; fraction < 100; ++fraction) {
    CheckEveryDifferenceAvx2(fraction);
    // A failed ASSERT in the helper returns only from the helper, so the loop has to stop itself.
    if (HasFatalFailure())
      return;
  }
}

// Every hundredth G the last division can meet.
TEST(BlendRowsSsse3Test, EveryHundredth) {
  if (ProcessorVectorLevel() < VectorLevel::kSsse3)
    GTEST_SKIP() << "no SSSE3";
  // With fraction 0 and the same blends as both rows, the row step changes nothing and the
  // expected result is simply blend / 100.
  const RowFactors factors = RowFactorsOf(0);
  for (int32_t blend = 0; blend <= 25500; blend += 8) {
    int16_t result[8];
    const __m128i blends = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(blend)),
                                         _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(result),
                     BlendRowsToBytes(blends, blends, factors));
    // The last vector starts at 25496 and runs to 25503; its lanes past 25500 are out of range and
    // go unchecked.
    for (int n = 0; n < 8 && blend + n <= 25500; ++n)
      ASSERT_EQ(result[n], (blend + n) / 100) << blend + n;
  }
}

} // namespace
