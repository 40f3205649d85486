#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/decode_failure.h"
#include "platform/win32.h"

// Decodes a BMP file of any header, depth and compression Windows reads (1 to 32 bits, colour
// tables, bit fields, BI_RLE8 and BI_RLE4) into a new DIB image block (image/dib.h) of bottom-up
// blue-green-red rows, with each pixel's colour as Windows converts it. Null for a damaged or
// truncated file, and for one whose declared size no block can hold, which is refused before any
// large allocation; `failure`, when given, says why (kNone on success).
//
// `alpha`, when given, receives a second block of the same size whose three bytes of each pixel
// hold its alpha (0 transparent, 255 opaque) for a 32-bit file that carries one: a non-zero alpha
// mask, or a BI_RGB file whose fourth bytes are not all zero (all zero means opaque). Otherwise,
// and on failure, it receives null.
HGLOBAL DecodeBmpToDib(const uint8_t *data, size_t size, DecodeFailure *failure = nullptr,
                       HGLOBAL *alpha = nullptr);
