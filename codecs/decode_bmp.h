#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// Decodes a BMP file into a new DIB image block (image/dib.h) of bottom-up blue-green-red rows.
// Null for a damaged or truncated file, and for one whose declared size no block can hold, which
// is refused before any large allocation. Transparency is dropped: each pixel keeps its colour.
HGLOBAL DecodeBmpToDib(const uint8_t *data, size_t size);
