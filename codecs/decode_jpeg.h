#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/decode_failure.h"
#include "platform/win32.h"

// Decodes a baseline or progressive Huffman-coded JPEG file (grey or YCbCr) into a new DIB image
// block (image/dib.h) of bottom-up blue-green-red rows. Null for a damaged or truncated file (any
// warning of the decoder counts), for an arithmetic-coded or CMYK one, and for one whose declared
// size no block can hold or its coded data could not hold; all of that is found out before any
// large allocation, and the decoder's work is bounded by the file's bytes. `failure`, when
// given, says why (kNone on success). A JPEG has no alpha: `alpha`, when given, receives null.
HGLOBAL DecodeJpegToDib(const uint8_t *data, size_t size, DecodeFailure *failure = nullptr,
                        HGLOBAL *alpha = nullptr);
