/*
 * Computes the target one channel at a time in 64-bit integers. ReferenceResample picks one method
 * for the whole picture: Average over a block of source pixels, or Interpolate, which calls Split
 * once per axis.
 */
#include "reference_resample.h"

#include <cstddef>

namespace {

int64_t Source(const std::vector<uint8_t> &source, int32_t srcW, int64_t x, int64_t y, int k) {
  // at() throws on an index past the end instead of reading stray memory.
  return source.at(static_cast<size_t>((y * srcW + x) * 3 + k));
}

uint8_t Average(const std::vector<uint8_t> &source, int32_t srcW, int32_t srcH, int32_t dstW,
                int32_t dstH, int64_t i, int64_t j, int k) {
  // Each block ends where the next begins: 7 columns into 3 give the edges 0, 2, 4, 7.
  const int64_t y0 = j * srcH / dstH, y1 = (j + 1) * srcH / dstH;
  const int64_t x0 = i * srcW / dstW, x1 = (i + 1) * srcW / dstW;
  int64_t sum = 0;
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x)
      sum += Source(source, srcW, x, y, k);
  return static_cast<uint8_t>(sum / ((y1 - y0) * (x1 - x0)));
}

// Position in hundredths with the clamp; a one-pixel source axis takes its single pixel whole.
void Split(int64_t index, int32_t srcSize, int32_t dstSize, int64_t &lower, int64_t &fraction) {
  if (srcSize == 1) {
    lower = 0;
    fraction = 0;
    return;
  }
  const int64_t span = 100 * static_cast<int64_t>(srcSize);
  int64_t position = index * span / dstSize;
  // Keeps lower + 1 inside the source: for 2 pixels into 5, position 120 becomes 99, pixel 0 with
  // fraction 99.
  if (position >= span - 100)
    position = span - 101;
  lower = position / 100;
  fraction = position % 100;
}

uint8_t Interpolate(const std::vector<uint8_t> &source, int32_t srcW, int32_t srcH, int32_t dstW,
                    int32_t dstH, int64_t i, int64_t j, int k) {
  int64_t xi, ax, yi, ay;
  Split(i, srcW, dstW, xi, ax);
  Split(j, srcH, dstH, yi, ay);
  // On a one-pixel axis the neighbour is the pixel itself, with weight 0.
  const int64_t xn = srcW == 1 ? 0 : xi + 1;
  const int64_t yn = srcH == 1 ? 0 : yi + 1;
  const int64_t sum = (100 - ax) * (100 - ay) * Source(source, srcW, xi, yi, k) +
                      ax * (100 - ay) * Source(source, srcW, xn, yi, k) +
                      (100 - ax) * ay * Source(source, srcW, xi, yn, k) +
                      ax * ay * Source(source, srcW, xn, yn, k);
  return static_cast<uint8_t>(sum / 10000);
}

} // namespace

std::vector<uint8_t> ReferenceResample(const std::vector<uint8_t> &source, int32_t srcW,
                                       int32_t srcH, int32_t dstW, int32_t dstH) {
  // One growing axis is enough to interpolate both; equal sizes are averaged over single pixels,
  // which copies them.
  const bool interpolate = dstW > srcW || dstH > srcH;
  std::vector<uint8_t> target;
  target.reserve(3 * static_cast<size_t>(dstW) * dstH);
  for (int64_t j = 0; j < dstH; ++j)
    for (int64_t i = 0; i < dstW; ++i)
      for (int k = 0; k < 3; ++k)
        target.push_back(interpolate ? Interpolate(source, srcW, srcH, dstW, dstH, i, j, k)
                                     : Average(source, srcW, srcH, dstW, dstH, i, j, k));
  return target;
}
