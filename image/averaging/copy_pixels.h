#pragma once

#include "image/pixels/pixel_rows.h"

// Equal sizes: every block is one pixel, so averaging copies each pixel byte. Padding bytes are
// not written.
void CopyPixels(const SourceRows &source, const TargetRows &target);
