// The chunk layer of a PNG file: the signature, every chunk's CRC, the header and the chunks that
// decide the pixels. Gamma, colour-space and ICC chunks are passed over: the stored sample values
// are the picture, as the clipboard's other image formats carry it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/decode_failure.h"

struct PngHeader {
  uint32_t width;
  uint32_t height;
  uint8_t bitDepth;  // 1, 2, 4, 8 or 16, as the colour type allows
  uint8_t colorType; // a PngColourType
  bool interlaced;   // Adam7
};

// A byte range inside the file.
struct PngSpan {
  const uint8_t *data;
  size_t size;
};

// What a tRNS chunk says (PNG, ISO/IEC 15948, 11.3.2.1). Colour types with an alpha channel never
// have one.
struct PngTransparency {
  bool present;
  // Palette images: each entry's alpha; entries the chunk does not give are opaque.
  uint8_t paletteAlpha[256];
  // Greyscale (the first) and truecolour (red, green, blue) images: the one sample value, at the
  // image's bit depth, that is fully transparent.
  uint16_t transparentSample[3];
};

struct PngChunks {
  PngHeader header;
  // The palette's entries as blue, green, red; entries the PLTE chunk does not give stay black.
  uint8_t paletteBgr[256 * 3];
  PngTransparency transparency;
  // The IDAT chunks' data in file order: their concatenation is the zlib stream.
  std::vector<PngSpan> imageData;
  size_t imageDataBytes;
};

// Reads the chunks of a whole PNG file, up to IEND; kNone when they make a picture. Refused: no
// signature (kNotThisFormat), a chunk cut short or no IEND (kTruncated), a wrong CRC, a header
// that is not one of the valid kinds, IDAT chunks that are not consecutive, no IDAT, a misplaced
// or malformed palette, a palette image without one (kCorrupt), methods the format does not
// define or an unknown critical chunk (kUnsupported). A malformed or misplaced tRNS chunk is
// passed over, as libpng passes it over.
DecodeFailure ReadPngChunks(const uint8_t *file, size_t size, PngChunks &chunks);
