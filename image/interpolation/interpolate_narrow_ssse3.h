#pragma once

#include <cstdint>

#include "image/pixels/pixel_rows.h"

// The widest source whose whole row the narrow loop holds in one register.
constexpr int32_t kWidestNarrowSource = 5;

// Fills the target with SSSE3 from a source of 2 to kWidestNarrowSource columns, any height and
// any target width. Only when the processor has SSSE3.
void InterpolateNarrowSsse3(const SourceRows &source, const TargetRows &target);
