// Vector pieces shared by the interpolation's SSE2 loops. A "pair lane" is a 32-bit lane holding
// two 16-bit values: one channel of a source column and the same channel of its right neighbour,
// both already blended between the two source rows. One multiply-add with the weights
// (100 − ax, ax) then gives that channel's weighted sum A, which DivideBy10000 turns into the
// target byte.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "image/division/divide_by_10000.h"
#include "image/interpolation/interpolation_steps.h"
#include "image/pixels/twelve_lanes_sse2.h"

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

// Divides the 12 weighted sums and stores the 12 bytes.
inline void StoreTwelve(const TwelveLanes &sums, uint8_t *out) {
  StoreTwelveBytes(
      TwelveLanes{DivideBy10000(sums.first), DivideBy10000(sums.second), DivideBy10000(sums.third)},
      out);
}
