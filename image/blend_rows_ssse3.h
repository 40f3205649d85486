// The last step of the interpolation in 16-bit lanes, for the SSSE3 loops: the two source rows'
// horizontal blends become the target bytes without any 32-bit lane.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#define GLIMVAR_SSSE3 __attribute__((target("ssse3")))
#define GLIMVAR_AVX2 __attribute__((target("avx2")))

// One target row's weights: ay, the fraction towards the upper source row, and ay · 2^15 / 100
// rounded, the factor of the rounding multiply-high.
struct RowFactors {
  __m128i fraction;
  __m128i scaled;
};

GLIMVAR_SSSE3 inline RowFactors RowFactorsOf(int32_t fraction) {
  return RowFactors{_mm_set1_epi16(static_cast<int16_t>(fraction)),
                    _mm_set1_epi16(static_cast<int16_t>((fraction * 32768 + 50) / 100))};
}

// floor(((100 − ay) · lower + ay · upper) / 10000) for horizontal blends lower and upper from 0 to
// 25,500 (each (100 − ax) · P + ax · P'). That sum is 100 · lower + ay · d with d = upper − lower,
// so its hundredth is G = lower + floor(ay · d / 100), and the quotient is floor(G / 100).
// floor(ay · d / 100) comes from a rounding multiply-high: |d| ≤ 25,500 and the factor is off by
// at most 1/2, so the estimate e lies within 0.89 of ay · d / 100 and is the floor or one more.
// The remainder ay · d − 100 · e is then in −100 to 99 and exact in 16 bits, where only the low
// halves of both products count; a negative one takes 1 off. G lies in 0 to 25,500, where
// multiplying by 5243 and dropping 19 bits divides by 100 exactly. The exhaustive tests check
// both steps for every ay, d and G.
GLIMVAR_SSSE3 inline __m128i BlendRowsToBytes(__m128i lower, __m128i upper, const RowFactors &row) {
  const __m128i difference = _mm_sub_epi16(upper, lower);
  const __m128i estimate = _mm_mulhrs_epi16(difference, row.scaled);
  const __m128i remainder = _mm_sub_epi16(_mm_mullo_epi16(difference, row.fraction),
                                          _mm_mullo_epi16(estimate, _mm_set1_epi16(100)));
  const __m128i hundredth = _mm_add_epi16(_mm_add_epi16(lower, estimate),
                                          _mm_cmpgt_epi16(_mm_setzero_si128(), remainder));
  return _mm_srli_epi16(_mm_mulhi_epu16(hundredth, _mm_set1_epi16(5243)), 3);
}

// The same for 16 lanes, in AVX2.
struct RowFactors256 {
  __m256i fraction;
  __m256i scaled;
};

GLIMVAR_AVX2 inline RowFactors256 RowFactors256Of(int32_t fraction) {
  return RowFactors256{_mm256_set1_epi16(static_cast<int16_t>(fraction)),
                       _mm256_set1_epi16(static_cast<int16_t>((fraction * 32768 + 50) / 100))};
}

GLIMVAR_AVX2 inline __m256i BlendRowsToBytes(__m256i lower, __m256i upper,
                                             const RowFactors256 &row) {
  const __m256i difference = _mm256_sub_epi16(upper, lower);
  const __m256i estimate = _mm256_mulhrs_epi16(difference, row.scaled);
  const __m256i remainder = _mm256_sub_epi16(_mm256_mullo_epi16(difference, row.fraction),
                                             _mm256_mullo_epi16(estimate, _mm256_set1_epi16(100)));
  const __m256i hundredth = _mm256_add_epi16(_mm256_add_epi16(lower, estimate),
                                             _mm256_cmpgt_epi16(_mm256_setzero_si256(), remainder));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(hundredth, _mm256_set1_epi16(5243)), 3);
}
#endif
