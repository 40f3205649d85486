#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/file_source.h"
#include "platform/win32.h"

// The decoders as one function type, for the captures' tables of clipboard image types: the
// file's bytes as they come, and where the alpha block goes (null when alpha is not wanted).
// PNG and BMP files are decoded as their pieces come; a JPEG file is gathered whole first.
using ImageDecoder = HGLOBAL (*)(FileSource source, HGLOBAL *alpha);

HGLOBAL DecodePngFile(FileSource source, HGLOBAL *alpha);
HGLOBAL DecodeBmpFile(FileSource source, HGLOBAL *alpha);
HGLOBAL DecodeJpegFile(FileSource source, HGLOBAL *alpha);

// A decoded picture's size, read from its block, and its alpha block (when given) dropped when
// every pixel is opaque, so that such a picture takes the opaque path.
void ReadDecodedSize(HGLOBAL block, HGLOBAL *alpha, int32_t *width, int32_t *height);
