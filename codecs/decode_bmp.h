#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/decode_failure.h"
#include "codecs/file_source.h"
#include "platform/win32.h"

// Decodes a BMP file of any header, depth and compression Windows reads (1 to 32 bits, colour
// tables, bit fields, BI_RLE8 and BI_RLE4) into a new DIB image block (image/dib.h) of bottom-up
// blue-green-red rows, with each pixel's colour as Windows converts it. Null for a damaged or
// truncated file, and for one whose declared size no block can hold, which is refused before any
// large allocation; `failure`, when given, says why (kNone on success).
//
// The file is read as its pieces come: the headers and colour table are kept, the pixel rows (or
// run-length data) go straight into the block. A file of unknown size that ends early is refused
// as truncated once its rows run out, after its block was made.
//
// `alpha`, when given, receives a second block of the same size whose three bytes of each pixel
// hold its alpha (0 transparent, 255 opaque) for a 32-bit file that carries one: a non-zero alpha
// mask, or a BI_RGB file whose fourth bytes are not all zero (all zero means opaque). Otherwise,
// and on failure, it receives null.
HGLOBAL DecodeBmpToDib(FileSource source, DecodeFailure *failure, HGLOBAL *alpha);

// The same for a file in memory.
HGLOBAL DecodeBmpToDib(const uint8_t *data, size_t size, DecodeFailure *failure = nullptr,
                       HGLOBAL *alpha = nullptr);
