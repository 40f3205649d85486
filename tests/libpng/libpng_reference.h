// libpng, the reference PNG reader and writer, as the codec tests and the PNG benchmark use it:
// one place for its callbacks and its error handling, which goes back through setjmp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <png.h>

using Bytes = std::vector<uint8_t>;

// What libpng is to write: the header, the filters it may choose among (libpng's PNG_FILTER_*
// flags; 0 for its default choice), the zlib level (-1 for its default), IDAT chunks of at most
// `idatBytes` (0 for its default), a palette, a tRNS chunk, and whether the rows' samples come as
// blue, green, red.
struct LibpngWriting {
  uint32_t width;
  uint32_t height;
  int bitDepth;
  int colorType;
  bool interlaced = false;
  int filters = 0;
  int level = -1;
  size_t idatBytes = 0;
  std::vector<png_color> palette = {};
  std::vector<png_byte> paletteAlphas = {};
  std::optional<png_color_16> transparentColour = std::nullopt;
  bool bgr = false;
  // Palette indices past the palette's end are written, as some programs do.
  bool indicesPastPalette = false;
};

// The file, each row's samples given top-down by `row`; nothing when libpng refuses.
Bytes WriteWithLibpng(const LibpngWriting &writing,
                      const std::function<const uint8_t *(uint32_t)> &row);

// How libpng reads a file back: every kind to 8-bit blue, green, red (16 bits to their high byte,
// palettes and grey levels expanded, alpha left out), or to the alpha alone (tRNS and palette
// alphas expanded, 16 bits to the high byte), one byte a pixel.
enum class LibpngReading { kBgr, kAlpha };

// Reads a whole file: `start` gets the picture's size once the header is read and says where
// each row (from the top) goes, or null to refuse; every row then comes there, 3 bytes a pixel
// for kBgr and 1 for kAlpha. False for a file libpng refuses, for kAlpha one without
// transparency, and when `start` refuses.
bool ReadWithLibpng(const uint8_t *data, size_t size, LibpngReading reading,
                    const std::function<bool(uint32_t width, uint32_t height,
                                             std::vector<png_bytep> &rows)> &start);
