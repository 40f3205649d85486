// The numbers of the PNG format, named as the PNG standard (ISO/IEC 15948, W3C PNG Second
// Edition) names them.
#pragma once

#include <cstdint>

// IHDR colour types (PNG, ISO/IEC 15948, 11.2.2): bit 0 palette used, bit 1 colour, bit 2 alpha.
enum PngColourType : uint8_t {
  kPngGreyscale = 0,
  kPngTruecolour = 2,
  kPngIndexedColour = 3,
  kPngGreyscaleAlpha = 4,
  kPngTruecolourAlpha = 6,
};

// Filter types of filter method 0 (PNG, ISO/IEC 15948, 9.2), the byte in front of each row.
enum PngFilterType : uint8_t {
  kPngFilterNone = 0,
  kPngFilterSub = 1,
  kPngFilterUp = 2,
  kPngFilterAverage = 3,
  kPngFilterPaeth = 4,
};

// IHDR interlace methods (PNG, ISO/IEC 15948, 8.2).
enum PngInterlaceMethod : uint8_t {
  kPngInterlaceNone = 0,
  kPngInterlaceAdam7 = 1,
};

// The only compression method (deflate, zlib format) and filter method (the five adaptive filter
// types) PNG defines (ISO/IEC 15948, 10.1, 9.1).
constexpr uint8_t kPngCompressionDeflate = 0;
constexpr uint8_t kPngFilterMethodAdaptive = 0;

// The eight bytes every PNG file starts with (PNG, ISO/IEC 15948, 5.2).
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A chunk is its 4-byte length, 4-byte type, data, and a CRC-32 of type and data (5.3); a length
// never exceeds 2^31 - 1.
constexpr uint32_t kPngChunkFrameBytes = 12;
constexpr uint32_t kPngMostChunkLength = 0x7FFFFFFF;

// Chunk types (PNG, ISO/IEC 15948, 4.3 and 11) as their four ASCII letters.
constexpr char kPngHeaderChunk[] = "IHDR";
constexpr char kPngPaletteChunk[] = "PLTE";
constexpr char kPngImageDataChunk[] = "IDAT";
constexpr char kPngEndChunk[] = "IEND";
constexpr char kPngTransparencyChunk[] = "tRNS";

// IHDR's data is 13 bytes: width, height, bit depth, colour type, compression, filter and
// interlace methods (11.2.2).
constexpr uint32_t kPngHeaderBytes = 13;
// Width and height run from 1 to 2^31 - 1.
constexpr uint32_t kPngMostDimension = 0x7FFFFFFF;
// A palette holds 1 to 256 entries of red, green, blue (11.2.3).
constexpr int kPngMostPaletteEntries = 256;
