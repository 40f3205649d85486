#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/decode_failure.h"
#include "codecs/file_source.h"

// What a BMP file's headers say about its pixels, checked against the file's size when known.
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
  uint64_t paletteAt = 0;
  uint32_t paletteSize = 0;
  int paletteEntry = 4;
  uint64_t pixelsAt = 0;
  uint64_t stride = 0;       // of an uncompressed row in the file
  uint64_t encodedBytes = 0; // of run-length data (biSizeImage)
};

// The colour table as blue, green, red triples, whatever the file's entry size.
struct BmpColourTable {
  uint8_t bgr[256 * 3];
  uint32_t size = 0;
};

// The blue, green and red of a colour table entry into out; an index past the table is black, as
// Windows draws it.
inline void PutPaletteColour(const BmpColourTable &table, uint32_t index, uint8_t *out) {
  if (index >= table.size) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const uint8_t *entry = table.bgr + size_t{index} * 3;
  out[0] = entry[0];
  out[1] = entry[1];
  out[2] = entry[2];
}

// The bytes of a file before its pixels that are kept while they are read (the headers, masks and
// colour table), so that pixels declared to start inside them can still be read.
constexpr size_t kBmpMostKeptBytes = 4096;

// A BMP file read from its start: the bytes before the pixels pass through here, the first
// kBmpMostKeptBytes of them kept.
struct BmpFileStart {
  SourceReader reader;
  uint64_t mostBytes = 0; // the source's, 0 when not known
  uint8_t kept[kBmpMostKeptBytes];
  uint64_t position = 0; // bytes read so far; those below kBmpMostKeptBytes are in `kept`
};

void StartBmpFile(BmpFileStart &start, FileSource source);

// Reads and checks the headers and the colour table, then passes over the bytes up to the pixels
// when they start further on. On success every header field the layout gives was in the file,
// and a file of known size holds every byte the pixels need; the reader stands at the pixels, or
// before them when they start inside the bytes already read (`position` > `pixelsAt`, which are
// then all kept).
DecodeFailure ReadBmpLayout(BmpFileStart &start, BmpLayout *layout, BmpColourTable *table);
