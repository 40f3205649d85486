#include "image/resample_dib.h"

#include "command/report_error.h"
#include "image/averaging/average_blocks.h"
#include "image/averaging/copy_pixels.h"
#include "image/build_rules.h"
#include "image/dib.h"
#include "image/division/divide_by_count.h"
#include "image/interpolation/interpolate_bilinear.h"
#include "image/interpolation/interpolate_narrow_ssse3.h"
#include "image/interpolation/interpolate_one_column.h"
#include "image/interpolation/interpolate_quarter_steps_sse2.h"
#include "image/interpolation/interpolate_reach.h"
#include "image/interpolation/interpolate_spread_ssse3.h"

namespace {

// The row loops of the interpolation hold a source width in hundredths in 32 bits.
constexpr int64_t kWidestRowsSource = INT32_MAX / 100;

} // namespace

ResamplePath ChooseResamplePath(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                                VectorLevel level) {
  if (dstW > srcW || dstH > srcH) {
    if (srcW == 1)
      return ResamplePath::kInterpolateOneColumn;
    if (srcW > kWidestRowsSource)
      return ResamplePath::kInterpolateAnySize;
    // From here on a source one row high blends that row with itself.
    if (level >= VectorLevel::kSsse3 && srcW <= kWidestNarrowSource)
      return ResamplePath::kInterpolateNarrowSsse3;
    // Whole quarter steps: the fastest loop without SSSE3, and in the 32-bit program faster than
    // the reach loops too; in the 64-bit builds their bands are faster.
    if (QuarterStepGroups(srcW, dstW) > 0 && (level < VectorLevel::kSsse3 || !kWideRegisterLoops))
      return ResamplePath::kInterpolateQuarterSteps;
#if GLIMVAR_WIDE_REGISTER_LOOPS
    if (level >= VectorLevel::kAvx2 && ReachServes(srcW, dstW))
      return ResamplePath::kInterpolateReachAvx2;
#endif
    if (level >= VectorLevel::kSsse3 && ReachServes(srcW, dstW))
      return ResamplePath::kInterpolateReachSsse3;
#if GLIMVAR_WIDE_REGISTER_LOOPS
    if (level >= VectorLevel::kSsse3 && SpreadServes(srcW, dstW))
      return ResamplePath::kInterpolateSpreadSsse3;
#endif
    return ResamplePath::kInterpolateRows;
  }
  if (srcW == dstW && srcH == dstH)
    return ResamplePath::kCopyPixels;
  // The largest block: the tallest rows by the widest columns.
  const int64_t tallest = (int64_t{srcH} + dstH - 1) / dstH;
  // Runs of one-column blocks on mostly single source rows are copies, faster than any averaging.
  const bool columnRuns = (int64_t{srcW} - dstW) * kRunBlocksPerWideBlock <= dstW;
  if (columnRuns && (int64_t{srcH} - dstH) * kRunBlocksPerWideBlock <= dstH)
    return ResamplePath::kAverageColumnRuns;
  if (level >= VectorLevel::kSsse3 && srcW <= 2 * int64_t{dstW} && tallest <= kMostTwoColumnRows)
    return ResamplePath::kAverageTwoColumnsSsse3;
  const int64_t widest = int64_t{srcW} / dstW + 1;
  if (tallest * widest <= kMaxLaneCount) {
    if (columnRuns)
      return ResamplePath::kAverageColumnRuns;
    return ResamplePath::kAverageSmallBlocks;
  }
  if (tallest * widest < kLargestVectorBlock)
    return ResamplePath::kAverageLargeBlocks;
  return ResamplePath::kAverageHugeBlocks;
}

HGLOBAL ResampleDib(HGLOBAL source, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
  return ResampleDibAt(ProcessorVectorLevel(), source, srcW, srcH, dstW, dstH);
}

HGLOBAL ResampleDibAt(VectorLevel level, HGLOBAL source, int32_t srcW, int32_t srcH, int32_t dstW,
                      int32_t dstH) {
  HGLOBAL result = AllocateDib(dstW, dstH);
  if (result == nullptr) {
    ReportError("Clipboard error");
    return nullptr;
  }

  // Result first, source second; the source is let go first.
  const TargetRows target{DibPixels(GlobalLock(result)), dstW, dstH, DibStride(dstW)};
  const SourceRows from{DibPixels(GlobalLock(source)), srcW, srcH, DibStride(srcW)};
  switch (ChooseResamplePath(srcW, srcH, dstW, dstH, level)) {
  case ResamplePath::kCopyPixels:
    CopyPixels(from, target);
    break;
  case ResamplePath::kAverageColumnRuns:
    AverageColumnRuns(from, target);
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
  case ResamplePath::kAverageTwoColumnsSsse3:
    AverageTwoColumnsSsse3(from, target);
    break;
  case ResamplePath::kInterpolateReachSsse3:
    InterpolateReachSsse3(from, target);
    break;
#if GLIMVAR_WIDE_REGISTER_LOOPS
  case ResamplePath::kInterpolateReachAvx2:
    InterpolateReachAvx2(from, target);
    break;
  case ResamplePath::kInterpolateSpreadSsse3:
    InterpolateSpreadSsse3(from, target);
    break;
#else
  case ResamplePath::kInterpolateReachAvx2:
  case ResamplePath::kInterpolateSpreadSsse3:
    break; // not in this build, so never chosen
#endif
  case ResamplePath::kInterpolateNarrowSsse3:
    InterpolateNarrowSsse3(from, target);
    break;
  case ResamplePath::kInterpolateQuarterSteps:
  case ResamplePath::kInterpolateRows:
    InterpolateRows(from, target);
    break;
  case ResamplePath::kInterpolateOneColumn:
    InterpolateOneColumn(from, target);
    break;
  case ResamplePath::kInterpolateAnySize:
    InterpolateAnySize(from, target);
    break;
  }
  GlobalUnlock(source);
  GlobalUnlock(result);
  return result;
}
