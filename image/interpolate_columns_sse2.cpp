#include "image/interpolate_columns_sse2.h"

#ifdef __SSE2__
#include "image/interpolation_sse2.h"

namespace {

// The pair lanes of source column x (lanes 0–2, one per channel), from 8 bytes of each row.
__m128i PairLanesAt(const RowBlend &row, int32_t column, const RowWeights &weights) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lower = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.lower + 3 * column));
  const __m128i both = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(lower), reinterpret_cast<const double *>(row.upper + 3 * column)));
  // Byte k beside byte k + 3: each channel of the column beside the same of its neighbour.
  const __m128i right = _mm_srli_si128(both, 3);
  return BlendRows(_mm_unpacklo_epi8(_mm_unpacklo_epi8(both, right), zero),
                   _mm_unpacklo_epi8(_mm_unpackhi_epi8(both, right), zero), weights);
}

} // namespace

void InterpolateColumnsSse2(const RowBlend &row, ColumnWalk &walk, int32_t count, uint8_t *out) {
  const RowWeights weights = RowWeightsOf(row);
  // Held in locals: the stores through `out` could otherwise alias the walk and the row.
  const RowBlend rows = row;
  ColumnWalk at = walk;
  // Consecutive target columns often share their source column when the width grows; its pair
  // lanes are then reused.
  int32_t column = -1;
  __m128i pairs = _mm_setzero_si128();
  for (int32_t i = 0; i < count; i += 4, out += 12) {
    __m128i sums[4];
    for (__m128i &sum : sums) {
      if (at.column != column) {
        column = at.column;
        pairs = PairLanesAt(rows, column, weights);
      }
      sum = _mm_madd_epi16(pairs, PairWeightsOf(at.fraction));
      Advance(at);
    }
    StoreTwelve(InMemoryOrder(sums[0], sums[1], sums[2], sums[3]), out);
  }
  walk = at;
}
#endif
