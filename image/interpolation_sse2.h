// Vector pieces shared by the interpolation's SSE2 loops. A "pair lane" is a 32-bit lane holding
// two 16-bit values: one channel of a source column and the same channel of its right neighbour,
// both already blended between the two source rows. One multiply-add with the weights
// (100 − ax, ax) then gives that channel's weighted sum A, which DivideBy10000 turns into the
// target byte.
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "image/divide_by_10000.h"
#include "image/interpolation_steps.h"

// The two source rows' weights (100 − ay and ay) in every 16-bit lane.
struct RowWeights {
  __m128i lower;
  __m128i upper;
};

inline RowWeights RowWeightsOf(const RowBlend &row) {
  return RowWeights{_mm_set1_epi16(static_cast<int16_t>(row.lowerWeight)),
                    _mm_set1_epi16(static_cast<int16_t>(row.upperWeight))};
}

// The rows' bytes, 8 of each, blended in 16 bits (at most 100 · 255 each).
inline __m128i BlendRows(__m128i lowerBytes, __m128i upperBytes, const RowWeights &weights) {
  return _mm_add_epi16(_mm_mullo_epi16(lowerBytes, weights.lower),
                       _mm_mullo_epi16(upperBytes, weights.upper));
}

// The pair lanes of source column x (lanes 0–2, one per channel; lane 3 is column x + 1's first
// channel), from 8 bytes of each row at x: the bytes blended between the rows, each beside the
// one 3 further on.
inline __m128i PairLanesAt(const RowBlend &row, int32_t column, const RowWeights &weights) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lower = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.lower + 3 * column));
  const __m128i upper = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.upper + 3 * column));
  const __m128i blended =
      BlendRows(_mm_unpacklo_epi8(lower, zero), _mm_unpacklo_epi8(upper, zero), weights);
  return _mm_unpacklo_epi16(blended, _mm_srli_si128(blended, 6));
}

// (100 − f, f) in every 32-bit lane for each fraction f in hundredths.
struct PairWeights {
  alignas(16) int16_t lanes[100][8];
};

constexpr PairWeights MakePairWeights() {
  PairWeights weights{};
  for (int f = 0; f < 100; ++f)
    for (int lane = 0; lane < 8; lane += 2) {
      weights.lanes[f][lane] = static_cast<int16_t>(100 - f);
      weights.lanes[f][lane + 1] = static_cast<int16_t>(f);
    }
  return weights;
}

inline constexpr PairWeights kPairWeights = MakePairWeights();

inline __m128i PairWeightsOf(int32_t fraction) {
  return _mm_load_si128(reinterpret_cast<const __m128i *>(kPairWeights.lanes[fraction]));
}

// Picks 32-bit lanes: the first two from a, the last two from b.
template <int A0, int A1, int B0, int B1> inline __m128i PickLanes(__m128i a, __m128i b) {
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(B1, B0, A1, A0)));
}

// Four target pixels' weighted sums, one pixel per register in lanes 0–2, regrouped as the 12
// channels in memory order three registers hold: [a0 a1 a2 b0] [b1 b2 c0 c1] [c2 d0 d1 d2].
struct TwelveLanes {
  __m128i first, second, third;
};

inline TwelveLanes InMemoryOrder(__m128i a, __m128i b, __m128i c, __m128i d) {
  return TwelveLanes{PickLanes<0, 1, 0, 2>(a, PickLanes<2, 2, 0, 0>(a, b)),
                     PickLanes<1, 2, 0, 1>(b, c),
                     PickLanes<0, 2, 1, 2>(PickLanes<2, 2, 0, 0>(c, d), d)};
}

// Divides the 12 weighted sums and stores the 12 bytes.
inline void StoreTwelve(const TwelveLanes &sums, uint8_t *out) {
  const __m128i words = _mm_packs_epi32(DivideBy10000(sums.first), DivideBy10000(sums.second));
  const __m128i last = DivideBy10000(sums.third);
  const __m128i bytes = _mm_packus_epi16(words, _mm_packs_epi32(last, last));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out), bytes);
  const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
  std::memcpy(out + 8, &tail, 4);
}
#endif
