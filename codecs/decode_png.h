#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// Decodes a whole PNG file into a new DIB image block (unlocked), or null for a damaged or
// truncated file, or one whose declared size cannot be held; that is found out from the chunks,
// before any large allocation. Every colour type, bit depth and interlacing is read; alpha is
// left out (each pixel keeps its colour), 16-bit samples keep their high byte, and gamma,
// colour-space and ICC chunks are passed over.
HGLOBAL DecodePngToDib(const uint8_t *data, size_t size);
