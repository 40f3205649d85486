// floor(A / 10000) for the interpolation's weighted sums, A from 0 to 255 · 10000, four at once.
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>

// Every A up to 2,550,000 is exact as a float. The scale is 1/10000 raised by 2·10^-7 and then
// rounded to a float, so it lies 1.4 to 2.6·10^-7 (relative) above 1/10000. A multiple
// A = q·10000 then gives a product above q, which rounding cannot take below q; the largest sum
// of a quotient, A = q·10000 + 9999, gives at most (q + 0.9999)·(1 + 2.6·10^-7) < q + 0.99997,
// and the product's rounding (below 2·10^-5 at these magnitudes) keeps it under q + 1.
// Truncation therefore yields q; the exhaustive test checks every A.
inline __m128i DivideBy10000(__m128i sums) {
  const __m128 scale = _mm_set1_ps(1.0000002e-4f);
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sums), scale));
}
#endif
