// floor(A / 10000) for the interpolation's weighted sums, A from 0 to 255 · 10000, four at once.
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>

// Every A up to 2,550,000 is exact as a float. Multiplying by a scale a little above 1/10000
// (by 2·10^-7, relative) lifts every exact multiple q·10000 just above q, where truncation keeps
// q, while q·10000 + 9999 stays below q + 1 by more than the product's rounding: at q = 255 the
// excess is 0.9999·2.6·10^-7·256 < 7·10^-5 against a margin of 10^-4. The exhaustive test over
// every A checks this on the machine.
inline __m128i DivideBy10000(__m128i sums) {
  const __m128 scale = _mm_set1_ps(1.0000002e-4f);
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sums), scale));
}
#endif
