#include "image/interpolate_columns_sse2.h"

#ifdef __SSE2__
#include <emmintrin.h>

#include <cstring>

#include "image/divide_by_10000.h"

namespace {

// For source column x and its neighbour x + 1: the two rows blended with the row weights, as
// 16-bit pairs (left, right) for each channel in lanes 0–5. Each value is at most 100 · 255.
__m128i VerticalPairs(const RowBlend &row, int32_t column, __m128i lowerWeight,
                      __m128i upperWeight) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lower = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.lower + 3 * column));
  const __m128i both = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(lower), reinterpret_cast<const double *>(row.upper + 3 * column)));
  // Byte k beside byte k + 3: each channel of the left pixel beside the same of the right one.
  const __m128i right = _mm_srli_si128(both, 3);
  const __m128i lowerPairs = _mm_unpacklo_epi8(_mm_unpacklo_epi8(both, right), zero);
  const __m128i upperPairs = _mm_unpacklo_epi8(_mm_unpackhi_epi8(both, right), zero);
  return _mm_add_epi16(_mm_mullo_epi16(lowerPairs, lowerWeight),
                       _mm_mullo_epi16(upperPairs, upperWeight));
}

// Four pixels' channels, one pixel per register in lanes 0–2, stored as 12 bytes.
void StoreFour(const __m128i pixels[4], uint8_t *out) {
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(pixels[0], pixels[1]),
                                         _mm_packs_epi32(pixels[2], pixels[3]));
  // Each half holds two pixels of 4 bytes; drop the fourth byte of each.
  const __m128i first = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i second = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                       static_cast<int>(0xFF000000u));
  const __m128i halves =
      _mm_or_si128(_mm_and_si128(bytes, first), _mm_and_si128(_mm_srli_epi64(bytes, 8), second));
  const __m128i joined =
      _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_srli_si128(halves, 8), 6));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out), joined);
  const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(joined, 8));
  std::memcpy(out + 8, &last, 4);
}

} // namespace

void InterpolateColumnsSse2(const RowBlend &row, ColumnWalk &walk, int32_t count, uint8_t *out) {
  const __m128i lowerWeight = _mm_set1_epi16(static_cast<int16_t>(row.lowerWeight));
  const __m128i upperWeight = _mm_set1_epi16(static_cast<int16_t>(row.upperWeight));
  // Consecutive target columns often share their source column when the width grows; its
  // vertical blend is then reused.
  int32_t column = -1;
  __m128i pairs = _mm_setzero_si128();
  for (int32_t i = 0; i < count; i += 4, out += 12) {
    __m128i pixels[4];
    for (__m128i &pixel : pixels) {
      const int32_t lower = walk.position / 100, fraction = walk.position % 100;
      if (lower != column) {
        column = lower;
        pairs = VerticalPairs(row, column, lowerWeight, upperWeight);
      }
      // (100 − ax, ax) in every 32-bit lane, so each channel's pair becomes one weighted sum.
      const __m128i weights = _mm_set1_epi32((100 - fraction) | (fraction << 16));
      pixel = DivideBy10000(_mm_madd_epi16(pairs, weights));
      Advance(walk);
    }
    StoreFour(pixels, out);
  }
}
#endif
