#include "image/resample_dib.h"

#include "command/report_error.h"
#include "image/average_blocks.h"
#include "image/copy_pixels.h"
#include "image/dib.h"
#include "image/divide_by_count.h"
#include "image/halve_pixels.h"
#include "image/interpolate_bilinear.h"
#include "image/interpolate_quarter_steps_sse2.h"

namespace {

// The row loops of the interpolation hold a source width in hundredths in 32 bits.
constexpr int64_t kWidestRowsSource = INT32_MAX / 100;

} // namespace

ResamplePath ChooseResamplePath(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
  if (dstW > srcW || dstH > srcH) {
    if (srcW < 2 || srcH < 2 || srcW > kWidestRowsSource)
      return ResamplePath::kInterpolateAnySize;
    if (QuarterStepGroups(srcW, dstW) > 0)
      return ResamplePath::kInterpolateQuarterSteps;
    return ResamplePath::kInterpolateRows;
  }
  if (srcW == dstW && srcH == dstH)
    return ResamplePath::kCopyPixels;
  if (srcW == 2 * int64_t{dstW} && srcH == 2 * int64_t{dstH})
    return ResamplePath::kHalvePixels;
  // The largest block: the tallest rows by the widest columns.
  const int64_t tallest = (int64_t{srcH} + dstH - 1) / dstH;
  const int64_t widest = int64_t{srcW} / dstW + 1;
  if (tallest * widest <= kMaxLaneCount)
    return ResamplePath::kAverageSmallBlocks;
  if (tallest * widest < kLargestVectorBlock)
    return ResamplePath::kAverageLargeBlocks;
  return ResamplePath::kAverageHugeBlocks;
}

HGLOBAL ResampleDib(HGLOBAL source, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
  HGLOBAL result = AllocateDib(dstW, dstH);
  if (result == nullptr) {
    ReportError("Clipboard error");
    return nullptr;
  }

  // Result first, source second; the source is let go first.
  const TargetRows target{DibPixels(GlobalLock(result)), dstW, dstH, DibStride(dstW)};
  const SourceRows from{DibPixels(GlobalLock(source)), srcW, srcH, DibStride(srcW)};
  switch (ChooseResamplePath(srcW, srcH, dstW, dstH)) {
  case ResamplePath::kCopyPixels:
    CopyPixels(from, target);
    break;
  case ResamplePath::kHalvePixels:
    HalvePixels(from, target);
    break;
  case ResamplePath::kAverageSmallBlocks:
    AverageSmallBlocks(from, target);
    break;
  case ResamplePath::kAverageLargeBlocks:
    AverageLargeBlocks(from, target);
    break;
  case ResamplePath::kAverageHugeBlocks:
    AverageHugeBlocks(from, target);
    break;
  case ResamplePath::kInterpolateQuarterSteps:
  case ResamplePath::kInterpolateRows:
    InterpolateRows(from, target);
    break;
  case ResamplePath::kInterpolateAnySize:
    InterpolateAnySize(from, target);
    break;
  }
  GlobalUnlock(source);
  GlobalUnlock(result);
  return result;
}
