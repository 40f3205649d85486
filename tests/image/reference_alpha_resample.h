// Resampling with transparency written out per pixel, on the resampler's reference: what
// ResampleDibWithAlpha must reproduce byte for byte.
//
//   1. premultiply: each colour channel c of a pixel of alpha a becomes c × a / 255 rounded to
//      the nearest whole number (255 being odd, no value lies half-way);
//   2. resample the premultiplied colour and the alpha, each by itself, with ReferenceResample;
//   3. unpremultiply: a channel p of a result pixel of alpha a ≥ 1 becomes p × 255 / a rounded
//      half up, at most 255; a result pixel of alpha 0 becomes colour 0, 0, 0.
// Equal sizes copy colour and alpha as they are.
#pragma once

#include <cstdint>
#include <vector>

struct ColourAndAlpha {
  std::vector<uint8_t> colour; // 3 bytes a pixel, blue, green, red, rows in memory order
  std::vector<uint8_t> alpha;  // 1 byte a pixel, the same order
};

// c × a / 255 to the nearest, and p × 255 / a half up (a ≥ 1), as fractions of whole numbers.
uint8_t ReferencePremultiply(int c, int a);
uint8_t ReferenceUnpremultiply(int p, int a);

ColourAndAlpha ReferenceResampleWithAlpha(const ColourAndAlpha &source, int32_t srcW, int32_t srcH,
                                          int32_t dstW, int32_t dstH);
