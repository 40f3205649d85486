// floor(S / n) for block sums in SSE2 lanes, through a float reciprocal, for blocks of at most
// kMaxFloatCount pixels (sums below 2^16).
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>

#include <cstdint>

constexpr int32_t kMaxFloatCount = 257;

// 1/n raised by 2^-20 (relative) before rounding to a float. For S = q·n + r (0 ≤ r < n, q ≤
// 255) the product S·k then lies above q when r = 0, as the raise outweighs the two roundings
// (2^-24 each), and below q + 1 − 1/n + 256·1.1·10^-6 < q + 1 when r = n − 1, since 1/n ≥ 1/257
// is far larger. The exhaustive test checks every sum of every count.
inline __m128 CountReciprocal(int32_t n) {
  return _mm_set1_ps(static_cast<float>((1.0 + 1.0 / (1 << 20)) / n));
}

inline __m128i DivideByCount(__m128i sums, __m128 reciprocal) {
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sums), reciprocal));
}
#endif
