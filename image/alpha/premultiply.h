// Colour and alpha of images with transparency, as DIB image blocks: a colour block of straight
// (not premultiplied) blue, green and red, and an alpha block of the same size whose three bytes
// of each pixel all hold that pixel's alpha (0 transparent, 255 opaque). These work on the
// blocks' locked pixel areas, bottom-up rows of DibStride(width) bytes; each reads a pixel's
// alpha from its first byte.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Each colour channel c becomes c × a / 255 rounded to the nearest, (c × a + 127) / 255 (no value
// lies half-way, as 255 is odd): opaque pixels keep their colour, transparent ones become 0.
void PremultiplyRows(uint8_t *colour, const uint8_t *alpha, int32_t width, int32_t height);

// Back to straight colour: a premultiplied channel p of a pixel of alpha a ≥ 1 becomes
// p × 255 / a rounded half up, (p × 255 + a / 2) / a, at most 255 (p ≤ a after
// premultiplication and resampling alike); a transparent pixel becomes 0, 0, 0. Opaque pixels
// keep their colour.
void UnpremultiplyRows(uint8_t *colour, const uint8_t *alpha, int32_t width, int32_t height);

// Whether every pixel's alpha is 255.
bool AlphaRowsOpaque(const uint8_t *alpha, int32_t width, int32_t height);

// Frees an alpha block (unlocked) whose every pixel is opaque and sets it null, so that such an
// image takes the path of any opaque one; an alpha block with transparency, or null, stays.
void DropOpaqueAlpha(HGLOBAL *alpha, int32_t width, int32_t height);
