#pragma once

#include <cstdint>

#include "image/pixels/pixel_rows.h"

// Whether the pixel-pair loop serves a width: one the reach loop does not, with columns that fit
// 16 bits (sources of at most 32767 columns).
bool SpreadServes(int32_t sourceWidth, int32_t targetWidth);

// Fills the target with SSSE3 where the target columns lie more than 4/3 of a source column
// apart, loading each target pixel's source pair by itself; for a source of at least 2 columns
// whose width the pixel-pair loop serves. Only when the processor has SSSE3.
void InterpolateSpreadSsse3(const SourceRows &source, const TargetRows &target);
