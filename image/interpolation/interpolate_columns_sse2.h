#pragma once

#include <cstdint>

#include "image/interpolation/interpolation_steps.h"

// Fills `count` target pixels (a multiple of 4) of one row from `walk` on, advancing it. Every
// position must lie below the second-to-last source column (no clamp, and the 8-byte reads stay
// inside the rows' pixel bytes).
void InterpolateColumnsSse2(const RowBlend &row, ColumnWalk &walk, int32_t count, uint8_t *out);
