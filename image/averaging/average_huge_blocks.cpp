#include "image/averaging/average_blocks.h"

#include <cstddef>
#include <cstdint>

// The block of target pixel (i, j) covers source columns i·srcW/dstW to (i+1)·srcW/dstW − 1 and
// rows j·srcH/dstH to (j+1)·srcH/dstH − 1; the upper bound of one block is the lower bound of the
// next, so the blocks tile the source and each source pixel is read once.

// Any block size: 64-bit numerators, since the source has no upper size bound, and 64-bit sums,
// since a block may hold millions of pixels. The division per pixel is cheap beside such sums.
void AverageHugeBlocks(const SourceRows &source, const TargetRows &target) {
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
