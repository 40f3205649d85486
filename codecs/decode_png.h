#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/decode_failure.h"
#include "codecs/file_source.h"
#include "platform/win32.h"

// Decodes a whole PNG file into a new DIB image block (unlocked), or null for a damaged or
// truncated file, or one whose declared size cannot be held; that is found out from the chunks,
// before any large allocation. Every colour type, bit depth and interlacing is read; each pixel
// keeps its straight colour, 16-bit samples keep their high byte, and gamma, colour-space and ICC
// chunks are passed over. On failure `*failure` (when given) says why, else kNone.
//
// With `alpha` given, a picture with transparency (an alpha channel or a tRNS chunk) also gives a
// second block of the same size whose blue, green and red bytes all hold each pixel's alpha
// (0 transparent, 255 opaque; a 16-bit alpha's high byte; a tRNS colour compared at full depth);
// `*alpha` is null for a picture without transparency and on failure.
HGLOBAL DecodePngToDib(const uint8_t *data, size_t size, DecodeFailure *failure,
                       HGLOBAL *alpha = nullptr);

// The same from a source, decoding the rows as its pieces come: the whole file is never held.
HGLOBAL DecodePngToDib(FileSource source, DecodeFailure *failure, HGLOBAL *alpha);

// The same without the reasons or alpha, for tables of decoders that take a file alone.
HGLOBAL DecodePngToDib(const uint8_t *data, size_t size);
