// Averaging in SSSE3 for targets at least half as wide as the source: every block is one or two
// columns wide, so target pixel i is (P(x0) + P(x1 − 1)) summed over the block's rows and divided
// by twice the row count (a one-column block counts its one column twice). Eight target pixels
// make a group; its pixels come in pairs, and each pair's bytes lie within 12 bytes of the source
// column of its first block, so one 16-byte load a row and a byte shuffle put the two bytes of
// each channel side by side, and a multiply-add by 1 sums them.
//
// Which blocks of a group are two columns wide depends only on the carry c = (i · srcW) mod dstW
// at its first pixel i, and changes only where c passes one of the eight values (−k · srcW) mod
// dstW, k = 1 to 8. So a group takes one of at most nine shapes, made once per resize: the count
// of those values at or below c picks the shape, and the carry moves on by 8 · srcW mod dstW.
#include "image/averaging/average_blocks.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "image/averaging/block_walk.h"
#include "image/build_rules.h"
#include "image/division/divide_by_count.h"
#include "image/division/divide_exactly.h"

namespace {

constexpr int32_t kGroupPixels = 8;
constexpr int32_t kShapes = kGroupPixels + 1;

// One shape of a group: for each pair of target pixels the shuffle control and the offset of
// its 16 source bytes from the group's first block, and the bytes the group spans in a row.
struct GroupShape {
  __m128i control[kGroupPixels / 2];
  int32_t offset[kGroupPixels / 2];
  int32_t advance;
};

// How a group's shape is picked from the carry at its first pixel, and the carry's advance over
// the group's eight blocks, in every lane: the column walk taken a group at a time.
struct ShapeChoice {
  __m128i bounds[2]; // the eight values, in rising order
  __m128i step;      // 8 · srcW mod dstW
  __m128i width;     // dstW
};

struct GroupShapes {
  GroupShape shapes[kShapes];
  ShapeChoice choice;
};

// The shape of a group whose first block has the carry `walk.carry` before it.
GroupShape ShapeAt(CarryWalk walk) {
  GroupShape shape{};
  int32_t column = 0;
  for (int32_t pair = 0; pair < kGroupPixels / 2; ++pair) {
    alignas(16) uint8_t control[16];
    for (uint8_t &lane : control)
      lane = 0x80; // lanes 6 and 7 read as 0
    shape.offset[pair] = 3 * column;
    int32_t first = 0;
    for (int32_t pixel = 0; pixel < 2; ++pixel) {
      const int32_t columns = NextLength(walk);
      for (int32_t k = 0; k < 3; ++k) {
        control[6 * pixel + 2 * k] = static_cast<uint8_t>(3 * first + k);
        control[6 * pixel + 2 * k + 1] = static_cast<uint8_t>(3 * (first + columns - 1) + k);
      }
      first += columns;
    }
    shape.control[pair] = _mm_load_si128(reinterpret_cast<const __m128i *>(control));
    column += first;
  }
  shape.advance = 3 * column;
  return shape;
}

GroupShapes MakeGroupShapes(const CarryWalk &start) {
  GroupShapes made{};
  alignas(16) int32_t bounds[kGroupPixels];
  // (−k · srcW) mod dstW for k = 1 to 8, sorted.
  CarryWalk multiples = start;
  for (int32_t k = 0; k < kGroupPixels; ++k) {
    NextLength(multiples);
    const int32_t multiple = multiples.carry;
    int32_t bound = multiple == 0 ? 0 : start.targetSize - multiple, at = k;
    for (; at > 0 && bounds[at - 1] > bound; --at)
      bounds[at] = bounds[at - 1];
    bounds[at] = bound;
  }
  CarryWalk at = start;
  made.shapes[0] = ShapeAt(at);
  for (int32_t n = 1; n < kShapes; ++n) {
    at.carry = bounds[n - 1];
    made.shapes[n] = ShapeAt(at);
  }
  made.choice.bounds[0] = _mm_load_si128(reinterpret_cast<const __m128i *>(bounds));
  made.choice.bounds[1] = _mm_load_si128(reinterpret_cast<const __m128i *>(bounds) + 1);
  made.choice.step = _mm_set1_epi32(multiples.carry);
  made.choice.width = _mm_set1_epi32(start.targetSize);
  return made;
}

// The shape for the carry in every lane of `carry`: the bounds above it are the last ones.
inline int32_t ShapeIndex(__m128i carry, const ShapeChoice &walk) {
  const __m128i above = _mm_packs_epi32(_mm_cmpgt_epi32(walk.bounds[0], carry),
                                        _mm_cmpgt_epi32(walk.bounds[1], carry));
  const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(above, above)));
  return __builtin_ctz((mask & 0xFF) | 0x100);
}

inline __m128i NextCarry(__m128i carry, const ShapeChoice &walk) {
  carry = _mm_add_epi32(carry, walk.step);
  const __m128i past = _mm_cmpgt_epi32(carry, _mm_sub_epi32(walk.width, _mm_set1_epi32(1)));
  return _mm_sub_epi32(carry, _mm_and_si128(past, walk.width));
}

// How far ahead of the loads the rows are asked for: streams of two rows or so alone leave the
// memory idle between the processor's own prefetches.
constexpr int32_t kLoadAheadBytes = 1024;

// The sums of a pair of target pixels over the block's rows, in 16-bit lanes 0–5.
template <int32_t Rows, bool Ahead = false>
GLIMVAR_SSSE3 inline __m128i PairSums(const uint8_t *start, std::ptrdiff_t stride, int32_t rows,
                                      __m128i control) {
  const __m128i ones = _mm_set1_epi8(1);
  const int32_t count = Rows > 0 ? Rows : rows;
  __m128i sums = _mm_setzero_si128();
  for (int32_t y = 0; y < count; ++y, start += stride) {
    if (Ahead)
      _mm_prefetch(reinterpret_cast<const char *>(start) + kLoadAheadBytes, _MM_HINT_T0);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(start));
    sums = _mm_add_epi16(sums, _mm_maddubs_epi16(_mm_shuffle_epi8(bytes, control), ones));
  }
  return sums;
}

template <int32_t Rows> inline __m128i Means(__m128i sums, const WordDivisor &divisor) {
  if constexpr (Rows == 1)
    return _mm_srli_epi16(sums, 1);
  else if constexpr (Rows == 2)
    return _mm_srli_epi16(sums, 2);
  else
    return DivideWordsByCount(sums, divisor);
}

// `count` blocks one at a time, the first at `start` with the carry `walk.carry` before it; one
// copy serves every row count.
__attribute__((noinline)) void AverageTail(CarryWalk walk, const uint8_t *start,
                                           std::ptrdiff_t stride, int32_t rows,
                                           Reciprocal reciprocal, int32_t count, uint8_t *out) {
  for (int32_t i = 0; i < count; ++i, out += 3) {
    const int32_t columns = NextLength(walk);
    for (int32_t k = 0; k < 3; ++k) {
      uint32_t sum = 0;
      const uint8_t *p = start + k;
      for (int32_t y = 0; y < rows; ++y, p += stride)
        sum += p[0] + p[3 * (columns - 1)];
      out[k] = static_cast<uint8_t>(DivideExactly(sum, reciprocal));
    }
    start += 3 * columns;
  }
}

// The divisors of the two row counts a target row can have, the shorter and the taller, made once:
// twice the row count, as every block counts two columns.
struct RowDivisors {
  WordDivisor words[2];
  Reciprocal reciprocals[2];
  int32_t shorter;
};

// The blocks of one target row. `groups` groups of eight read their 16 bytes within the row;
// the pixels after them are taken one by one from `tailColumn` and the carry `tail` on.
template <int32_t Rows>
GLIMVAR_SSSE3 void AverageRow(const GroupShapes &made, const CarryWalk &tail, const uint8_t *from,
                              std::ptrdiff_t stride, int32_t rows, const RowDivisors &divisors,
                              int32_t groups, int32_t tailColumn, uint8_t *out) {
  const int32_t taller = rows - divisors.shorter;
  const WordDivisor &divisor = divisors.words[taller];
  const uint8_t *const rowStart = from;
  __m128i walk = _mm_setzero_si128();
  for (int32_t g = 0; g < groups; ++g, out += 3 * kGroupPixels) {
    const GroupShape &shape = made.shapes[ShapeIndex(walk, made.choice)];
    walk = NextCarry(walk, made.choice);
    const __m128i a = PairSums<Rows, true>(from, stride, rows, shape.control[0]);
    const __m128i b = PairSums<Rows>(from + shape.offset[1], stride, rows, shape.control[1]);
    const __m128i c = PairSums<Rows>(from + shape.offset[2], stride, rows, shape.control[2]);
    const __m128i d = PairSums<Rows>(from + shape.offset[3], stride, rows, shape.control[3]);
    from += shape.advance;
    // Six lanes a pair: [a a a a a a b b] [b b b b c c c c] [c c d d d d d d].
    const __m128i first = Means<Rows>(_mm_or_si128(a, _mm_slli_si128(b, 12)), divisor);
    const __m128i second =
        Means<Rows>(_mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)), divisor);
    const __m128i third =
        Means<Rows>(_mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)), divisor);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(first, second));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm_packus_epi16(third, third));
  }
  AverageTail(tail, rowStart + 3 * static_cast<std::ptrdiff_t>(tailColumn), stride, rows,
              divisors.reciprocals[taller], tail.targetSize - groups * kGroupPixels, out);
}

} // namespace

GLIMVAR_SSSE3 void AverageTwoColumnsSsse3(const SourceRows &source, const TargetRows &target) {
  const CarryWalk columns = StartCarryWalk(source.width, target.width);
  const GroupShapes made = MakeGroupShapes(columns);
  // Whole groups whose last pair's 16 bytes end within the row: the pair's first column x0 with
  // 3 · x0 + 16 ≤ 3 · srcW.
  int32_t groups = target.width / kGroupPixels;
  while (groups > 0 && 3 * (int64_t{groups * kGroupPixels - 2} * source.width / target.width) + 16 >
                           3 * int64_t{source.width})
    --groups;
  const int64_t tailPixel = int64_t{groups} * kGroupPixels;
  const int32_t tailColumn = static_cast<int32_t>(tailPixel * source.width / target.width);
  CarryWalk tail = columns;
  tail.carry = static_cast<int32_t>(tailPixel * source.width % target.width);
  CarryWalk rowWalk = StartCarryWalk(source.height, target.height);
  RowDivisors divisors{};
  divisors.shorter = rowWalk.narrow;
  for (int32_t taller = 0; taller < 2; ++taller) {
    const int32_t count = 2 * (rowWalk.narrow + taller);
    divisors.words[taller] = WordDivisorOf(count);
    divisors.reciprocals[taller] = ReciprocalOf(static_cast<uint32_t>(count));
  }
  int32_t y0 = 0;
  for (int32_t j = 0; j < target.height; ++j) {
    const int32_t rows = NextLength(rowWalk);
    const uint8_t *from = SourceRow(source, y0);
    uint8_t *out = TargetRow(target, j);
    if (rows == 1)
      AverageRow<1>(made, tail, from, source.stride, 1, divisors, groups, tailColumn, out);
    else if (rows == 2)
      AverageRow<2>(made, tail, from, source.stride, 2, divisors, groups, tailColumn, out);
    else
      AverageRow<0>(made, tail, from, source.stride, rows, divisors, groups, tailColumn, out);
    y0 += rows;
  }
}
