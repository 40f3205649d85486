// floor(W / 400) for the quarter steps' weighted sums, W from 0 to 4 · 25,500, eight at once.
// When every column fraction is a multiple of 25 hundredths, the column weights (100 − f, f) are
// 25 times (4 − f/25, f/25), so the weighted sum A is 25 · W for the sum W formed with the latter,
// and floor(A / 10000) = floor(W / 400).
#pragma once

#include <emmintrin.h>

#include <cstdint>

// X = floor(W / 4) is at most 25,500, so it packs into signed 16-bit lanes unchanged, and
// floor(W / 400) = floor(X / 100). With m = ceil(2^22 / 100) = 41,944 and
// e = m · 100 − 2^22 = 96, X · m / 2^22 = X / 100 + X · 96 / (100 · 2^22), and
// X · 96 ≤ 2,448,000 < 2^22 keeps the added term below 1/100: a quotient X / 100 = q + r/100
// (r ≤ 99) never reaches q + 1. So floor(X / 100) = mulhi(X, m) >> 6. The exhaustive test checks
// every W. Lanes 0–3 of the result come from `low`, 4–7 from `high`.
inline __m128i DivideBy400(__m128i low, __m128i high) {
  const __m128i quarters = _mm_packs_epi32(_mm_srli_epi32(low, 2), _mm_srli_epi32(high, 2));
  const __m128i multiplier = _mm_set1_epi16(static_cast<int16_t>(41944));
  return _mm_srli_epi16(_mm_mulhi_epu16(quarters, multiplier), 6);
}
