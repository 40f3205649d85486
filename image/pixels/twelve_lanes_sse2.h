// Four target pixels at a time in SSE2: each pixel's three channel values arrive in lanes 0–2 of
// its own register and leave as the 12 bytes they occupy in the row.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

// Picks 32-bit lanes: the first two from a, the last two from b.
template <int A0, int A1, int B0, int B1> inline __m128i PickLanes(__m128i a, __m128i b) {
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(B1, B0, A1, A0)));
}

// Twelve 32-bit channel values in memory order: [a0 a1 a2 b0] [b1 b2 c0 c1] [c2 d0 d1 d2].
struct TwelveLanes {
  __m128i first, second, third;
};

inline TwelveLanes InMemoryOrder(__m128i a, __m128i b, __m128i c, __m128i d) {
  return TwelveLanes{PickLanes<0, 1, 0, 2>(a, PickLanes<2, 2, 0, 0>(a, b)),
                     PickLanes<1, 2, 0, 1>(b, c),
                     PickLanes<0, 2, 1, 2>(PickLanes<2, 2, 0, 0>(c, d), d)};
}

// Stores twelve channel values of 0 to 255 in 16-bit lanes (0–7 of `first`, 0–3 of `second`) as
// 12 bytes.
inline void StoreTwelveWords(__m128i first, __m128i second, uint8_t *out) {
  const __m128i bytes = _mm_packus_epi16(first, second);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out), bytes);
  const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
  std::memcpy(out + 8, &tail, 4);
}

// Stores twelve channel values of 0 to 255 in 32-bit lanes as 12 bytes.
inline void StoreTwelveBytes(const TwelveLanes &values, uint8_t *out) {
  StoreTwelveWords(_mm_packs_epi32(values.first, values.second),
                   _mm_packs_epi32(values.third, values.third), out);
}
