#pragma once

#include <cstdint>

#include "image/division/divide_by_count.h"
#include "image/pixels/pixel_rows.h"

// Each fills every pixel byte of the target with the truncated mean of its block of source
// pixels, for a target no wider and no taller than the source; padding bytes are not written.
// They differ in the largest block they take: the tallest rows by the widest columns.

// Blocks of at most kMaxLaneCount pixels (divide_by_count.h): every sum fits a 16-bit lane.
void AverageSmallBlocks(const SourceRows &source, const TargetRows &target);

// Targets at most a little narrower than the source (srcW < 2 · dstW), with blocks of at most
// kMaxLaneCount pixels: runs of one-column blocks between single two-column blocks. Pays where
// the runs are long: at least kRunBlocksPerWideBlock target columns per two-column block.
constexpr int64_t kRunBlocksPerWideBlock = 16;
void AverageColumnRuns(const SourceRows &source, const TargetRows &target);

// Targets at least half as wide as the source (srcW ≤ 2 · dstW), with blocks of at most
// kMostTwoColumnRows rows: every block is one or two columns wide. Only when the processor has
// SSSE3.
constexpr int64_t kMostTwoColumnRows = kMaxLaneCount / 2;
void AverageTwoColumnsSsse3(const SourceRows &source, const TargetRows &target);

// Blocks of fewer than kLargestVectorBlock pixels: 16-bit lanes emptied into 32-bit ones before
// they can overflow, and every channel sum below 2^32.
constexpr int64_t kLargestVectorBlock = int64_t{1} << 24;
void AverageLargeBlocks(const SourceRows &source, const TargetRows &target);

// Blocks of any size: 64-bit numerators and sums, one pixel at a time.
void AverageHugeBlocks(const SourceRows &source, const TargetRows &target);
