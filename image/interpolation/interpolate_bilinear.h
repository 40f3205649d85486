#pragma once

#include "image/pixels/pixel_rows.h"

// Both fill every pixel byte of the target by bilinear interpolation with positions and weights
// in hundredths of a source pixel, for a target wider or taller than the source; either axis may
// also keep its size or shrink. Padding bytes are not written.

// A source of at least 2 columns (and any height) whose width in hundredths fits 32 bits.
void InterpolateRows(const SourceRows &source, const TargetRows &target);

// Any source, one pixel wide or high included: every position from its 64-bit numerator.
void InterpolateAnySize(const SourceRows &source, const TargetRows &target);
