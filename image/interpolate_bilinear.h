#pragma once

#include "image/pixel_rows.h"

// Fills every pixel byte of the target by bilinear interpolation with positions and weights in
// hundredths of a source pixel. Used when the target is wider or taller than the source; either
// axis may also keep its size or shrink. Padding bytes are not written.
void InterpolateBilinear(const SourceRows &source, const TargetRows &target);
