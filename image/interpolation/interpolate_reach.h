#pragma once

#include <cstdint>

#include "image/pixels/pixel_rows.h"

// Whether the reach loop serves a width: the column positions advance by less than 4/3 of a
// source column per target column (the width grows, keeps its size or shrinks by less than 3/4).
bool ReachServes(int32_t sourceWidth, int32_t targetWidth);

// Fills the target by interpolation with SSSE3, for a source of at least 2 columns and fewer
// than 2^15 columns whose width the reach loop serves. Only to be called when the processor has
// SSSE3.
void InterpolateReachSsse3(const SourceRows &source, const TargetRows &target);

// The same with AVX2, sixteen target columns at a time; only when the processor has AVX2.
void InterpolateReachAvx2(const SourceRows &source, const TargetRows &target);
