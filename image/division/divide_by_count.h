// floor(S / n) for block sums in SSE2 lanes, for blocks of at most kMaxLaneCount pixels (sums
// below 2^16), through a 17-bit multiplier of which the lanes' 16-bit multiply-high takes the part
// above 2^16.
#pragma once

#include <emmintrin.h>

#include <cstdint>

constexpr int32_t kMaxLaneCount = 257;

// With c = ceil(log2 n) and k = 16 + c, the multiplier m = ceil(2^k / n) lies in 2^16 to
// 2^17 − 1 (it is 2^16 exactly when n = 2^c, as 2^(c−1) < n otherwise), and e = m·n − 2^k lies
// in 0..n − 1. Then
//   S·m / 2^k = S/n + S·e / (n·2^k),
// and for S = q·n + r (r ≤ n − 1, S ≤ 255·n) the added term stays below 1/n, because
// S·e ≤ 255·n·e ≤ 255·256·n < 2^16·n ≤ 2^k. floor(S·m / 2^k) is therefore q.
// S·m / 2^16 = S + S·(m − 2^16) / 2^16, so the quotient is (S + mulhi(S, m − 2^16)) >> c; the
// sum stays below 2^17 in its 32-bit lane. The exhaustive test checks every sum of every count.
struct CountDivisor {
  __m128i multiplier; // m − 2^16 in the low 16 bits of each 32-bit lane, 0 above
  __m128i shift;      // c, as the shift count of _mm_srl_epi32
};

inline CountDivisor CountDivisorOf(int32_t n) {
  int32_t c = 0;
  while ((int32_t{1} << c) < n)
    ++c;
  const int32_t k = 16 + c;
  const int64_t m = ((int64_t{1} << k) + n - 1) / n;
  return CountDivisor{_mm_set1_epi32(static_cast<int32_t>(m - 65536)), _mm_cvtsi32_si128(c)};
}

// `sums` holds one sum of 0 to 255·n below 2^16 in each 32-bit lane.
inline __m128i DivideByCount(__m128i sums, const CountDivisor &divisor) {
  const __m128i high = _mm_mulhi_epu16(sums, divisor.multiplier);
  return _mm_srl_epi32(_mm_add_epi32(sums, high), divisor.shift);
}

// The same quotient in 16-bit lanes, eight at a time: floor((S + mulhi(S, m − 2^16)) / 2^c)
// computed as (t + ((S − t) >> 1)) >> (c − 1) with t = mulhi(S, m − 2^16) ≤ S, so that no step
// leaves 16 bits (for n = 1, c = 0: both shifts are 0 and t is 0).
struct WordDivisor {
  __m128i multiplier; // m − 2^16 in every 16-bit lane
  __m128i firstShift, secondShift;
};

inline WordDivisor WordDivisorOf(int32_t n) {
  int32_t c = 0;
  while ((int32_t{1} << c) < n)
    ++c;
  const int64_t m = ((int64_t{1} << (16 + c)) + n - 1) / n;
  return WordDivisor{_mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(m - 65536))),
                     _mm_cvtsi32_si128(c > 0 ? 1 : 0), _mm_cvtsi32_si128(c > 0 ? c - 1 : 0)};
}

// `sums` holds one sum of 0 to 255·n in each 16-bit lane.
inline __m128i DivideWordsByCount(__m128i sums, const WordDivisor &divisor) {
  const __m128i high = _mm_mulhi_epu16(sums, divisor.multiplier);
  const __m128i half = _mm_srl_epi16(_mm_sub_epi16(sums, high), divisor.firstShift);
  return _mm_srl_epi16(_mm_add_epi16(high, half), divisor.secondShift);
}
