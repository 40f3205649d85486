#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/decode_failure.h"

// What a BMP file's headers say about its pixels, checked against the file's size.
struct BmpLayout {
  int32_t width = 0;
  int32_t height = 0;
  bool topDown = false;
  uint32_t bitCount = 0;
  uint32_t compression = 0; // a BmpCompression
  // Red, green, blue and alpha masks of a 16- or 32-bit pixel; a zero alpha mask: no alpha.
  uint32_t masks[4] = {0, 0, 0, 0};
  // A 32-bit BI_RGB pixel's fourth byte is alpha only when some pixel's is not zero.
  bool alphaOnlyIfAnyNonZero = false;
  size_t paletteAt = 0;
  uint32_t paletteSize = 0;
  int paletteEntry = 4;
  size_t pixelsAt = 0;
  uint64_t stride = 0;     // of an uncompressed row in the file
  size_t encodedBytes = 0; // of run-length data (biSizeImage)
};

// The blue, green and red of a colour table entry into out; an index past the table is black, as
// Windows draws it.
inline void PutPaletteColour(const uint8_t *data, const BmpLayout &layout, uint32_t index,
                             uint8_t *out) {
  if (index >= layout.paletteSize) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const uint8_t *entry = data + layout.paletteAt + size_t{index} * size_t(layout.paletteEntry);
  out[0] = entry[0];
  out[1] = entry[1];
  out[2] = entry[2];
}

// Reads and checks the headers: on success every byte the layout points at is inside the file,
// and an uncompressed file holds every one of its rows.
DecodeFailure ReadBmpLayout(const uint8_t *data, size_t size, BmpLayout *layout);
