// The last step of the interpolation in 16-bit lanes, for the SSSE3 loops: the two source rows'
// horizontal blends become the target bytes without any 32-bit lane.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "image/build_rules.h"

// One target row's factors: ay · 2^15 / 100 rounded, the factor of the rounding multiply-high,
// and the byte pair (ay, −100) that weighs a lane's low byte against its high byte.
struct RowFactors {
  __m128i scaled;
  __m128i remainderWeights;
};

inline int16_t RemainderWeights(int32_t fraction) {
  return static_cast<int16_t>(fraction | 0x9c00); // 0x9c is −100 as a signed byte
}

GLIMVAR_SSSE3 inline RowFactors RowFactorsOf(int32_t fraction) {
  return RowFactors{_mm_set1_epi16(static_cast<int16_t>((fraction * 32768 + 50) / 100)),
                    _mm_set1_epi16(RemainderWeights(fraction))};
}

// floor(((100 − ay) · lower + ay · upper) / 10000) for horizontal blends lower and upper from 0 to
// 25,500 (each (100 − ax) · P + ax · P'). That sum is 100 · lower + ay · d with d = upper − lower,
// so its hundredth is G = lower + floor(ay · d / 100), and the quotient is floor(G / 100).
// floor(ay · d / 100) comes from a rounding multiply-high: |d| ≤ 25,500 and the factor is off by
// at most 1/2, so the estimate e lies within 0.89 of ay · d / 100 and is the floor or one more.
// The remainder r = ay · d − 100 · e is then in −100 to 99, so its value modulo 256 tells its
// sign: bit 7 is set exactly for the negative ones (156 to 255), the others are 0 to 99. Only the
// low bytes of d and e count modulo 256, and one unsigned-by-signed byte multiply-add of the pair
// (d, e) with (ay, −100) gives r modulo 256 in the low byte of its lane (it lies in ±25,500, no
// saturation). A negative remainder takes 1 off. G lies in 0 to 25,500, where multiplying by 5243
// and dropping 19 bits divides by 100 exactly. The exhaustive tests check both steps for every
// ay, d and G.
GLIMVAR_SSSE3 inline __m128i BlendRowsToBytes(__m128i lower, __m128i upper, const RowFactors &row) {
  const __m128i difference = _mm_sub_epi16(upper, lower);
  const __m128i estimate = _mm_mulhrs_epi16(difference, row.scaled);
  const __m128i pairs =
      _mm_or_si128(_mm_and_si128(difference, _mm_set1_epi16(0xff)), _mm_slli_epi16(estimate, 8));
  const __m128i remainder = _mm_maddubs_epi16(pairs, row.remainderWeights);
  const __m128i negative = _mm_srai_epi16(_mm_slli_epi16(remainder, 8), 15);
  const __m128i hundredth = _mm_add_epi16(_mm_add_epi16(lower, estimate), negative);
  return _mm_srli_epi16(_mm_mulhi_epu16(hundredth, _mm_set1_epi16(5243)), 3);
}

// The same for 16 lanes, in AVX2.
struct RowFactors256 {
  __m256i scaled;
  __m256i remainderWeights;
};

GLIMVAR_AVX2 inline RowFactors256 RowFactors256Of(int32_t fraction) {
  return RowFactors256{_mm256_set1_epi16(static_cast<int16_t>((fraction * 32768 + 50) / 100)),
                       _mm256_set1_epi16(RemainderWeights(fraction))};
}

GLIMVAR_AVX2 inline __m256i BlendRowsToBytes(__m256i lower, __m256i upper,
                                             const RowFactors256 &row) {
  const __m256i difference = _mm256_sub_epi16(upper, lower);
  const __m256i estimate = _mm256_mulhrs_epi16(difference, row.scaled);
  const __m256i pairs = _mm256_or_si256(_mm256_and_si256(difference, _mm256_set1_epi16(0xff)),
                                        _mm256_slli_epi16(estimate, 8));
  const __m256i remainder = _mm256_maddubs_epi16(pairs, row.remainderWeights);
  const __m256i negative = _mm256_srai_epi16(_mm256_slli_epi16(remainder, 8), 15);
  const __m256i hundredth = _mm256_add_epi16(_mm256_add_epi16(lower, estimate), negative);
  return _mm256_srli_epi16(_mm256_mulhi_epu16(hundredth, _mm256_set1_epi16(5243)), 3);
}
