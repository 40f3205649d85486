#pragma once

#include "image/pixel_rows.h"

// A source exactly twice the target's width and height: every block is 2 × 2 pixels, so each
// target channel is the sum of four source bytes shifted right by 2. Padding is not written.
void HalvePixels(const SourceRows &source, const TargetRows &target);
