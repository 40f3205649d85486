#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// The decoders as one function type, for the captures' tables of clipboard image types: the
// file's bytes, and where the alpha block goes (null when alpha is not wanted).
using ImageDecoder = HGLOBAL (*)(const uint8_t *data, size_t size, HGLOBAL *alpha);

HGLOBAL DecodePngFile(const uint8_t *data, size_t size, HGLOBAL *alpha);
HGLOBAL DecodeBmpFile(const uint8_t *data, size_t size, HGLOBAL *alpha);
HGLOBAL DecodeJpegFile(const uint8_t *data, size_t size, HGLOBAL *alpha);
