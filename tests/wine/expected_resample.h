#pragma once

#include "tests/wine/rgb_image.h"

// The result the product's own resampler makes from these source rows: the rows go into a DIB image
// block and through ResampleDib, cross-built from the same sources as glimvar.exe.
RgbImage ExpectedResample(const RgbImage &source, int32_t targetWidth, int32_t targetHeight);
