#pragma once

#include <cstdint>

#include "platform/win32.h"

// Makes a new DIB image block of dstW × dstH from the source block: area averaging when the
// target is no larger than the source in either axis, bilinear interpolation in hundredths of a
// source pixel otherwise. Returns null after reporting "Clipboard error" when the block cannot be
// made. Both blocks are unlocked on return; the source is never changed.
HGLOBAL ResampleDib(HGLOBAL source, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);

// The loops that can fill a result, each exact for every size it is chosen for.
enum class ResamplePath {
  kCopyPixels,              // equal sizes
  kHalvePixels,             // exactly twice the target in both axes
  kAverageSmallBlocks,      // blocks of at most kMaxLaneCount pixels
  kAverageLargeBlocks,      // blocks of fewer than kLargestVectorBlock pixels
  kAverageHugeBlocks,       // any other shrink
  kInterpolateQuarterSteps, // width grows 4, 2 or 4/3 times exactly
  kInterpolateRows,         // any other growth of a source of at least 2 × 2 pixels
  kInterpolateAnySize,      // one-pixel-wide or -high sources, and the very widest
};

// Which loop ResampleDib runs for these sizes; the one place the choice is made.
ResamplePath ChooseResamplePath(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);
