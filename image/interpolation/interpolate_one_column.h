#pragma once

#include "image/pixels/pixel_rows.h"

// Fills the target by interpolation from a source one column wide. That column has no neighbour
// and takes the whole weight, so every pixel of a target row is the same blend of its two source
// rows: computed once and repeated along the row.
void InterpolateOneColumn(const SourceRows &source, const TargetRows &target);
