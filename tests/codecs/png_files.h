// PNG files for the decoder and encoder tests, made and read by libpng, the reference reader,
// and hand-made chunk by chunk for the damaged kinds libpng does not write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/libpng/libpng_reference.h"

// What a generated PNG looks like. Samples come from a seeded generator, so every filter meets
// every kind of neighbour; palette images use indices up to two past the palette's end.
struct PngKind {
  int colorType; // 0, 2, 3, 4, 6
  int bitDepth;
  uint32_t width;
  uint32_t height;
  bool interlaced;
  int filters;          // libpng's PNG_FILTER_* flags: one type, or several for its own choice
  bool transparency;    // a tRNS chunk: palette alphas, or the first pixel's colour, which
                        // pixels of every row repeat, some with their last byte changed
  size_t idatBytes = 0; // IDAT chunks of at most this many bytes (0: libpng's default)
};

std::string Describe(const PngKind &kind);

Bytes WritePngWithLibpng(const PngKind &kind, uint32_t seed);

// The picture libpng reads from a file, reduced as the decoder under test reduces it: 16-bit
// samples to their high byte (strip-16), palettes and gray levels expanded, alpha stripped.
// Bottom-up rows of blue, green, red, 3 × width bytes each; nothing for a file libpng refuses.
struct BgrPicture {
  int32_t width;
  int32_t height;
  Bytes bottomUpBgr;
};
std::optional<BgrPicture> ReadPngWithLibpng(const Bytes &file);
// The alpha libpng reads (palette and tRNS transparency expanded, 16 bits to the high byte), each
// pixel's alpha in all three bytes as in the decoder's alpha block; nothing for a file without
// transparency or one libpng refuses.
std::optional<BgrPicture> ReadPngAlphaWithLibpng(const Bytes &file);

// A chunk as it goes into a file: length, type, data, and a CRC that is right unless told.
void AppendChunk(Bytes &file, const char *type, const Bytes &data, bool rightCrc = true);
Bytes PngSignature();
Bytes HeaderData(uint32_t width, uint32_t height, int bitDepth, int colorType, int interlace);
// A zlib stream of the given bytes (zlib's own compressor).
Bytes Zlib(const Bytes &raw);
// A zlib stream of `count` zero bytes, made without holding them.
Bytes ZlibOfZeros(size_t count);
