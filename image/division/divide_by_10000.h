// floor(A / 10000) for the interpolation's weighted sums, A from 0 to 255 · 10000, four at once:
// an estimate from a 16-bit multiply-high, then one exact correction.
#pragma once

#include <emmintrin.h>

// B = floor(A / 64) is at most 39,843, so it fills the low 16 bits of its lane and the high 16
// bits are 0. The estimate e = floor(B · 419 / 2^16) never exceeds q = floor(A / 10000), as
// 419 · 10000 ≤ 2^22 gives B · 419 / 2^16 ≤ A · 419 / 2^22 ≤ A / 10000. Nor is it below q − 1:
// A / 10000 − A · 419 / 2^22 ≤ 2,550,000 · 4304 / (10000 · 2^22) < 0.27, and flooring A / 64
// loses at most 63 · 419 / 2^22 < 0.01 more, so e > q − 1.28. The remainder A − 10000·e
// therefore lies in 0 to 19,999, and q is e plus whether it reaches 10000. The exhaustive test
// checks every A.
inline __m128i DivideBy10000(__m128i sums) {
  const __m128i estimate = _mm_mulhi_epu16(_mm_srli_epi32(sums, 6), _mm_set1_epi32(419));
  // e ≤ 255 and 10000 fit the signed 16-bit pairs; the upper halves are 0 · 0.
  const __m128i remainder = _mm_sub_epi32(sums, _mm_madd_epi16(estimate, _mm_set1_epi32(10000)));
  return _mm_sub_epi32(estimate, _mm_cmpgt_epi32(remainder, _mm_set1_epi32(9999)));
}
