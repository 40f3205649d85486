#pragma once

#include "image/pixel_rows.h"

// Both fill every pixel byte of the target with the truncated mean of its block of source pixels,
// for a target no wider and no taller than the source; padding bytes are not written.

// Blocks of fewer than kReciprocalLimit pixels (the tallest rows by the widest columns).
void AverageSmallBlocks(const SourceRows &source, const TargetRows &target);

// Blocks of any size: 64-bit numerators and sums.
void AverageLargeBlocks(const SourceRows &source, const TargetRows &target);
