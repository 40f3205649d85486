// The chunk layer of a PNG file: the signature, every chunk's CRC, the header and the chunks that
// decide the pixels. Gamma, colour-space and ICC chunks are passed over: the stored sample values
// are the picture, as the clipboard's other image formats carry it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/decode_failure.h"
#include "codecs/file_source.h"

struct PngHeader {
  uint32_t width;
  uint32_t height;
  uint8_t bitDepth;  // 1, 2, 4, 8 or 16, as the colour type allows
  uint8_t colorType; // a PngColourType
  bool interlaced;   // Adam7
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
};

// Reads a PNG file's chunks as its bytes come: those before the image data, then the image
// data's zlib stream a piece at a time across its IDAT chunks, then the rest up to IEND. Every
// chunk's CRC is checked.
struct PngChunkReader {
  SourceReader reader;
  // The chunk being read: its type, its data bytes not yet read, and its CRC so far.
  uint8_t type[4];
  uint32_t left;
  uint32_t crc;
  bool inImageData;    // inside an IDAT chunk's data
  bool imageDataEnded; // a chunk other than IDAT came after them, its header read
  uint32_t paletteEntries;
  DecodeFailure failure; // why reading stopped, else kNone
};

// Reads the signature and the chunks up to the first IDAT's data; kNone when they make a picture.
// Refused: no signature (kNotThisFormat), a chunk cut short (kTruncated), a wrong CRC, a header
// that is not one of the valid kinds, no IDAT, a misplaced or malformed palette, a palette image
// without one (kCorrupt), methods the format does not define or an unknown critical chunk
// (kUnsupported). A malformed or misplaced tRNS chunk is passed over, as libpng passes it over.
DecodeFailure StartPngChunks(PngChunkReader &chunkReader, FileSource source, PngChunks &chunks);

// The image data's zlib stream as a source: the data of the IDAT chunks that follow one another,
// each one's CRC checked at its end. It ends at the first other chunk, or where the file is
// found broken (`failure` then says why).
FileSource PngImageDataSource(PngChunkReader &chunkReader);

// After the rows: passes over what is left of the image data and reads the chunks after it up to
// IEND; kNone when they are whole. Refused as above, and: IDAT chunks that are not consecutive,
// or no IEND (kTruncated).
DecodeFailure FinishPngChunks(PngChunkReader &chunkReader);

// Bytes a file must still have after the image data's bytes: the last IDAT's CRC and an IEND.
constexpr uint64_t kPngBytesAfterImageData = 4 + 12;
