// The chunk layer of a PNG file: the signature, every chunk's CRC, the header and the chunks that
// decide the pixels. Gamma, colour-space and ICC chunks are passed over: the stored sample values
// are the picture, as the clipboard's other image formats carry it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PngHeader {
  uint32_t width;
  uint32_t height;
  uint8_t bitDepth;  // 1, 2, 4, 8 or 16, as the colour type allows
  uint8_t colorType; // 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGBA
  bool interlaced;   // Adam7
};

// A byte range inside the file.
struct PngSpan {
  const uint8_t *data;
  size_t size;
};

struct PngChunks {
  PngHeader header;
  // The palette's entries as blue, green, red; entries the PLTE chunk does not give stay black.
  uint8_t paletteBgr[256 * 3];
  // The IDAT chunks' data in file order: their concatenation is the zlib stream.
  std::vector<PngSpan> imageData;
  size_t imageDataBytes;
};

// Reads the chunks of a whole PNG file, up to IEND. False for anything damaged or incomplete: no
// signature, a chunk cut short or with a wrong CRC, a header that is not one of the valid kinds,
// an unknown critical chunk, IDAT chunks that are not consecutive, no IDAT or no IEND, a palette
// image without a palette.
bool ReadPngChunks(const uint8_t *file, size_t size, PngChunks &chunks);
