#include "image/average_blocks.h"

#include <cstdint>

#include "image/average_blocks_sse2.h"
#include "image/averaging_steps.h"
#include "image/divide_by_count.h"
#include "image/divide_exactly.h"

// The block of target pixel (i, j) covers source columns i·srcW/dstW to (i+1)·srcW/dstW − 1 and
// rows j·srcH/dstH to (j+1)·srcH/dstH − 1; the upper bound of one block is the lower bound of the
// next, so the blocks tile the source and each source pixel is read once.

// Any block size: 64-bit numerators, since the source has no upper size bound, and 64-bit sums,
// since a block may hold millions of pixels. The division per pixel is cheap beside such sums.
void AverageLargeBlocks(const SourceRows &source, const TargetRows &target) {
  int64_t rowNumerator = 0;
  int32_t y0 = 0;
  for (int32_t j = 0; j < target.height; ++j) {
    rowNumerator += source.height;
    const int32_t y1 = static_cast<int32_t>(rowNumerator / target.height);
    uint8_t *out = TargetRow(target, j);
    int64_t columnNumerator = 0;
    int32_t x0 = 0;
    for (int32_t i = 0; i < target.width; ++i) {
      columnNumerator += source.width;
      const int32_t x1 = static_cast<int32_t>(columnNumerator / target.width);
      uint64_t sum[3] = {0, 0, 0};
      for (int32_t y = y0; y < y1; ++y) {
        const uint8_t *pixel = SourceRow(source, y) + 3 * static_cast<std::ptrdiff_t>(x0);
        for (int32_t x = x0; x < x1; ++x, pixel += 3) {
          sum[0] += pixel[0];
          sum[1] += pixel[1];
          sum[2] += pixel[2];
        }
      }
      const uint64_t count = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
      out[0] = static_cast<uint8_t>(sum[0] / count);
      out[1] = static_cast<uint8_t>(sum[1] / count);
      out[2] = static_cast<uint8_t>(sum[2] / count);
      out += 3;
      x0 = x1;
    }
    y0 = y1;
  }
}

namespace {

// Blocks of fewer than 2^16 pixels: 32-bit sums, and a row's blocks are `narrow` or `narrow + 1`
// columns wide, so two reciprocals per row replace the divisions. Narrow = 0 stands for "any
// width": the column loop then runs to the block's width; otherwise the compiler unrolls the
// narrow part and only the one extra column is a choice.
template <int32_t Narrow>
void AverageBlocksOfRow(const BlockRows &rows, BlockWalk &walk, int32_t count, uint8_t *out) {
  const Reciprocal narrowBlock = ReciprocalOf(static_cast<uint32_t>(rows.rows * walk.narrow));
  const Reciprocal wideBlock = ReciprocalOf(static_cast<uint32_t>(rows.rows * (walk.narrow + 1)));
  for (int32_t i = 0; i < count; ++i, out += 3) {
    const bool wide = NextBlockIsWide(walk);
    const int32_t columns = walk.narrow + (wide ? 1 : 0);
    uint32_t sum0 = 0, sum1 = 0, sum2 = 0;
    const uint8_t *rowStart = walk.start;
    for (int32_t y = 0; y < rows.rows; ++y, rowStart += rows.stride) {
      const uint8_t *pixel = rowStart;
      const int32_t unrolled = Narrow == 0 ? columns : Narrow;
      for (int32_t x = 0; x < unrolled; ++x, pixel += 3) {
        sum0 += pixel[0];
        sum1 += pixel[1];
        sum2 += pixel[2];
      }
      if (Narrow != 0 && wide) {
        sum0 += pixel[0];
        sum1 += pixel[1];
        sum2 += pixel[2];
      }
    }
    const Reciprocal reciprocal = wide ? wideBlock : narrowBlock;
    out[0] = static_cast<uint8_t>(DivideExactly(sum0, reciprocal));
    out[1] = static_cast<uint8_t>(DivideExactly(sum1, reciprocal));
    out[2] = static_cast<uint8_t>(DivideExactly(sum2, reciprocal));
    walk.start += 3 * columns;
  }
}

void AverageBlocksOfRow(const BlockRows &rows, BlockWalk &walk, int32_t count, uint8_t *out) {
  switch (walk.narrow) {
  case 1:
    return AverageBlocksOfRow<1>(rows, walk, count, out);
  case 2:
    return AverageBlocksOfRow<2>(rows, walk, count, out);
  case 3:
    return AverageBlocksOfRow<3>(rows, walk, count, out);
  case 4:
    return AverageBlocksOfRow<4>(rows, walk, count, out);
  default:
    return AverageBlocksOfRow<0>(rows, walk, count, out);
  }
}

} // namespace

// Rows of blocks of at most tallest × (narrow + 1) pixels, fewer than 2^16. The vector loop
// takes a row's leading blocks when they are at most 5 columns wide and small enough for 16-bit
// sums, up to the last block that starts 6 columns before the row's end; the scalar loop the rest.
void AverageSmallBlocks(const SourceRows &source, const TargetRows &target) {
  const int64_t tallest = (int64_t{source.height} + target.height - 1) / target.height;
  const int32_t narrow = source.width / target.width;
  int32_t vectorBlocks = 0;
#ifdef __SSE2__
  if (narrow + 1 <= 5 && tallest * (narrow + 1) <= kMaxLaneCount && source.width > 5) {
    // Blocks i with i · srcW / dstW ≤ srcW − 6: i · srcW < (srcW − 5) · dstW.
    const int64_t limit = (int64_t{source.width} - 5) * target.width;
    const int64_t leading = (limit + source.width - 1) / source.width;
    vectorBlocks = static_cast<int32_t>(leading < target.width ? leading : target.width) / 4 * 4;
  }
#else
  (void)tallest;
#endif
  int64_t rowNumerator = 0;
  int32_t y0 = 0;
  for (int32_t j = 0; j < target.height; ++j) {
    rowNumerator += source.height;
    const int32_t y1 = static_cast<int32_t>(rowNumerator / target.height);
    const BlockRows rows{source.stride, y1 - y0};
    BlockWalk walk{SourceRow(source, y0), 0, narrow, source.width % target.width, target.width};
    uint8_t *out = TargetRow(target, j);
#ifdef __SSE2__
    if (vectorBlocks > 0)
      AverageBlocksSse2(rows, walk, CountDivisorOf(rows.rows * narrow),
                        CountDivisorOf(rows.rows * (narrow + 1)), vectorBlocks, out);
#endif
    AverageBlocksOfRow(rows, walk, target.width - vectorBlocks, out + 3 * vectorBlocks);
    y0 = y1;
  }
}
