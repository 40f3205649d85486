#include "image/interpolation/interpolate_columns_sse2.h"

#include "image/interpolation/interpolation_sse2.h"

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
