#pragma once

#include <cstdint>

#include "platform/win32.h"

// Makes a new DIB image block of dstW × dstH from the source block: area averaging when the
// target is no larger than the source in either axis, bilinear interpolation in hundredths of a
// source pixel otherwise. Returns null after reporting "Clipboard error" when the block cannot be
// made. Both blocks are unlocked on return; the source is never changed.
HGLOBAL ResampleDib(HGLOBAL source, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);

// The vector instructions the resampler may use beyond the SSE2 that every build assumes; the
// processor's level is asked once, and the dispatcher picks the loops of that level.
enum class VectorLevel {
  kSse2,
  kSsse3,
  kAvx2,
};

// What this processor offers, asked of CPUID once.
VectorLevel ProcessorVectorLevel();

// ResampleDib with the loops of a given level, which the processor must offer.
HGLOBAL ResampleDibAt(VectorLevel level, HGLOBAL source, int32_t srcW, int32_t srcH, int32_t dstW,
                      int32_t dstH);

// The loops that can fill a result, each exact for every size it is chosen for.
enum class ResamplePath {
  kCopyPixels,              // equal sizes
  kAverageColumnRuns,       // small blocks, almost all one column wide
  kAverageTwoColumnsSsse3,  // SSSE3: blocks of one or two columns
  kAverageSmallBlocks,      // blocks of at most kMaxLaneCount pixels
  kAverageLargeBlocks,      // blocks of fewer than kLargestVectorBlock pixels
  kAverageHugeBlocks,       // any other shrink
  kInterpolateOneColumn,    // sources one pixel wide
  kInterpolateAnySize,      // sources wider than kWidestRowsSource
  kInterpolateNarrowSsse3,  // SSSE3: sources of at most 5 columns, one register a row
  kInterpolateQuarterSteps, // width grows 4, 2 or 4/3 times exactly (32-bit, or without SSSE3)
  kInterpolateReachAvx2,    // AVX2: positions advance by less than 4/3 of a source column
  kInterpolateReachSsse3,   // the same in SSSE3
  kInterpolateSpreadSsse3,  // SSSE3: target columns further apart (the width shrinks more)
  kInterpolateRows,         // any other growth, and every one without SSSE3 (the SSE2 loops)
};

// Which loop ResampleDib runs for these sizes; the one place the choice is made.
ResamplePath ChooseResamplePath(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                                VectorLevel level);
