#include "image/average_blocks.h"

#include <cstdint>

#include "image/copy_pixels.h"
#include "image/divide_exactly.h"
#include "image/halve_pixels.h"

// The block of target pixel (i, j) covers source columns i·srcW/dstW to (i+1)·srcW/dstW − 1 and
// rows j·srcH/dstH to (j+1)·srcH/dstH − 1; the upper bound of one block is the lower bound of the
// next, so the blocks tile the source and each source pixel is read once.

namespace {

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

// Blocks of fewer than 2^16 pixels: 32-bit sums, and a row's blocks are `narrow` or `narrow + 1`
// columns wide, so two reciprocals per row replace the divisions. The column bound advances by
// the quotient srcW / dstW and carries the remainder, which gives (i+1)·srcW/dstW without a
// division. Narrow = 0 stands for "any width": the column loop then runs to the block's width;
// otherwise the compiler unrolls the narrow part and only the one extra column is a choice.
template <int32_t Narrow>
void AverageSmallBlocksOf(const SourceRows &source, const TargetRows &target) {
  const int32_t narrow = source.width / target.width;
  const int32_t leftover = source.width % target.width;
  const std::ptrdiff_t stride = source.stride;
  int64_t rowNumerator = 0;
  int32_t y0 = 0;
  for (int32_t j = 0; j < target.height; ++j) {
    rowNumerator += source.height;
    const int32_t y1 = static_cast<int32_t>(rowNumerator / target.height);
    const int32_t rows = y1 - y0;
    const Reciprocal narrowBlock = ReciprocalOf(static_cast<uint32_t>(rows * narrow));
    const Reciprocal wideBlock = ReciprocalOf(static_cast<uint32_t>(rows * (narrow + 1)));
    const uint8_t *blockStart = SourceRow(source, y0);
    uint8_t *out = TargetRow(target, j);
    int32_t carry = 0;
    for (int32_t i = 0; i < target.width; ++i, out += 3) {
      carry += leftover;
      const bool wide = carry >= target.width;
      if (wide)
        carry -= target.width;
      const int32_t columns = narrow + (wide ? 1 : 0);
      uint32_t sum0 = 0, sum1 = 0, sum2 = 0;
      const uint8_t *rowStart = blockStart;
      for (int32_t y = 0; y < rows; ++y, rowStart += stride) {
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
      blockStart += 3 * columns;
    }
    y0 = y1;
  }
}

void AverageSmallBlocks(const SourceRows &source, const TargetRows &target) {
  switch (source.width / target.width) {
  case 1:
    return AverageSmallBlocksOf<1>(source, target);
  case 2:
    return AverageSmallBlocksOf<2>(source, target);
  case 3:
    return AverageSmallBlocksOf<3>(source, target);
  case 4:
    return AverageSmallBlocksOf<4>(source, target);
  default:
    return AverageSmallBlocksOf<0>(source, target);
  }
}

} // namespace

void AverageBlocks(const SourceRows &source, const TargetRows &target) {
  if (source.width == target.width && source.height == target.height) {
    CopyPixels(source, target);
    return;
  }
  if (source.width == 2 * int64_t{target.width} && source.height == 2 * int64_t{target.height}) {
    HalvePixels(source, target);
    return;
  }
  // The largest block: the tallest rows by the widest columns.
  const int64_t tallest = (int64_t{source.height} + target.height - 1) / target.height;
  const int64_t widest = int64_t{source.width} / target.width + 1;
  if (tallest * widest < kReciprocalLimit)
    AverageSmallBlocks(source, target);
  else
    AverageLargeBlocks(source, target);
}
