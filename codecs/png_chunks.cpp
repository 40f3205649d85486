#include "codecs/png_chunks.h"

#include <cstring>

#include <libdeflate.h>

#include "codecs/byte_order.h"
#include "codecs/png_format.h"

namespace {

bool IsType(const uint8_t *type, const char *name) {
  return std::memcmp(type, name, 4) == 0;
}

// Chunk type bytes are ASCII letters (PNG, ISO/IEC 15948, 5.4); bit 5 of the first one clear marks
// a critical chunk.
bool IsLetters(const uint8_t *type) {
  for (int i = 0; i < 4; ++i) {
    uint8_t c = type[i] | 0x20;
    if (c < 'a' || c > 'z')
      return false;
  }
  return true;
}

bool IsCritical(const uint8_t *type) {
  return (type[0] & 0x20) == 0;
}

// The colour type and bit depth pairs of table 11.1 of PNG (ISO/IEC 15948).
bool ValidDepth(uint8_t colorType, uint8_t bitDepth) {
  switch (colorType) {
  case kPngGreyscale:
    return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
  case kPngIndexedColour:
    return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
  case kPngTruecolour:
  case kPngGreyscaleAlpha:
  case kPngTruecolourAlpha:
    return bitDepth == 8 || bitDepth == 16;
  default:
    return false;
  }
}

DecodeFailure ReadHeader(const uint8_t *data, uint32_t length, PngHeader &header) {
  if (length != kPngHeaderBytes)
    return DecodeFailure::kCorrupt;
  header.width = LoadBig32(data);
  header.height = LoadBig32(data + 4);
  header.bitDepth = data[8];
  header.colorType = data[9];
  header.interlaced = data[12] == kPngInterlaceAdam7;
  if (header.width < 1 || header.width > kPngMostDimension || header.height < 1 ||
      header.height > kPngMostDimension || !ValidDepth(header.colorType, header.bitDepth))
    return DecodeFailure::kCorrupt;
  if (data[10] != kPngCompressionDeflate || data[11] != kPngFilterMethodAdaptive ||
      data[12] > kPngInterlaceAdam7)
    return DecodeFailure::kUnsupported;
  return DecodeFailure::kNone;
}

bool ReadPalette(const uint8_t *data, uint32_t length, PngChunks &chunks) {
  // Greyscale images have no palette; for truecolour ones it only suggests colours and is passed
  // over.
  if (chunks.header.colorType == kPngGreyscale || chunks.header.colorType == kPngGreyscaleAlpha)
    return false;
  if (length == 0 || length % 3 != 0 || length > kPngMostPaletteEntries * 3)
    return false;
  for (uint32_t i = 0; i < length; i += 3) {
    chunks.paletteBgr[i] = data[i + 2];
    chunks.paletteBgr[i + 1] = data[i + 1];
    chunks.paletteBgr[i + 2] = data[i];
  }
  return true;
}

// A tRNS chunk's content, kept only when it is well formed for the colour type and comes where
// PNG (ISO/IEC 15948) puts it (after PLTE, before IDAT); libpng passes over the others with a
// warning, and so does this reader. Samples are two bytes whatever the bit depth, of which the
// bit depth's low bits count, as libpng compares them.
void ReadTransparency(const uint8_t *data, uint32_t length, uint32_t paletteEntries,
                      PngChunks &chunks) {
  PngTransparency &transparency = chunks.transparency;
  const PngHeader &header = chunks.header;
  if (transparency.present)
    return;
  const uint16_t mask = static_cast<uint16_t>((1u << header.bitDepth) - 1);
  switch (header.colorType) {
  case kPngIndexedColour:
    if (length == 0 || length > paletteEntries)
      return;
    std::memcpy(transparency.paletteAlpha, data, length);
    break;
  case kPngGreyscale:
    if (length != 2)
      return;
    transparency.transparentSample[0] = static_cast<uint16_t>(LoadBig16(data) & mask);
    break;
  case kPngTruecolour:
    if (length != 6)
      return;
    for (int i = 0; i < 3; ++i)
      transparency.transparentSample[i] = static_cast<uint16_t>(LoadBig16(data + 2 * i) & mask);
    break;
  default:
    return;
  }
  transparency.present = true;
}

// The largest chunk whose data is interpreted here: a full palette (768 bytes); IHDR and tRNS are
// smaller. Longer ones of those kinds are malformed and only checked.
constexpr uint32_t kMostReadChunkBytes = kPngMostPaletteEntries * 3;

DecodeFailure Stop(PngChunkReader &r, DecodeFailure failure) {
  if (r.failure == DecodeFailure::kNone)
    r.failure = failure;
  return r.failure;
}

// The next chunk's length and type; its data follows.
DecodeFailure ReadChunkHeader(PngChunkReader &r) {
  uint8_t frame[8];
  if (ReadSourceBytes(r.reader, frame, 8) != 8)
    return Stop(r, DecodeFailure::kTruncated);
  const uint32_t length = LoadBig32(frame);
  std::memcpy(r.type, frame + 4, 4);
  if (length > kPngMostChunkLength || !IsLetters(r.type))
    return Stop(r, DecodeFailure::kCorrupt);
  r.left = length;
  r.crc = libdeflate_crc32(0, r.type, 4);
  return DecodeFailure::kNone;
}

// The end of the chunk's data: its CRC.
DecodeFailure CheckCrc(PngChunkReader &r) {
  uint8_t stored[4];
  if (ReadSourceBytes(r.reader, stored, 4) != 4)
    return Stop(r, DecodeFailure::kTruncated);
  if (LoadBig32(stored) != r.crc)
    return Stop(r, DecodeFailure::kCorrupt);
  return DecodeFailure::kNone;
}

// The rest of the chunk's data and its CRC; the first `into` bytes are kept when given (the
// chunk is then at most kMostReadChunkBytes long, or passed over only).
DecodeFailure ReadChunkData(PngChunkReader &r, uint8_t *into) {
  while (r.left > 0) {
    ByteSpan span;
    if (!TakeSourceSpan(r.reader, r.left, &span))
      return Stop(r, DecodeFailure::kTruncated);
    r.crc = libdeflate_crc32(r.crc, span.data, span.size);
    if (into != nullptr) {
      std::memcpy(into, span.data, span.size);
      into += span.size;
    }
    r.left -= static_cast<uint32_t>(span.size);
  }
  return CheckCrc(r);
}

// A chunk before the image data, its header read: checked, and what it says kept.
DecodeFailure ReadChunkBeforeImageData(PngChunkReader &r, bool first, PngChunks &chunks) {
  const uint32_t length = r.left;
  uint8_t data[kMostReadChunkBytes];
  const bool kept = length <= kMostReadChunkBytes;
  const DecodeFailure read = ReadChunkData(r, kept ? data : nullptr);
  if (read != DecodeFailure::kNone)
    return read;
  if (first) {
    if (!IsType(r.type, kPngHeaderChunk))
      return Stop(r, DecodeFailure::kCorrupt);
    const DecodeFailure header = ReadHeader(data, length, chunks.header);
    return header == DecodeFailure::kNone ? header : Stop(r, header);
  }
  if (IsType(r.type, kPngEndChunk) || IsType(r.type, kPngHeaderChunk))
    return Stop(r, DecodeFailure::kCorrupt);
  if (IsType(r.type, kPngPaletteChunk)) {
    if (r.paletteEntries != 0 || !kept || !ReadPalette(data, length, chunks))
      return Stop(r, DecodeFailure::kCorrupt);
    r.paletteEntries = length / 3;
  } else if (IsType(r.type, kPngTransparencyChunk)) {
    if (kept && (chunks.header.colorType != kPngIndexedColour || r.paletteEntries != 0))
      ReadTransparency(data, length, r.paletteEntries, chunks);
  } else if (IsCritical(r.type)) {
    // A critical chunk this reader does not know: the pixels may depend on it.
    return Stop(r, DecodeFailure::kUnsupported);
  }
  return DecodeFailure::kNone;
}

// The next piece of the image data, reading the next IDAT chunk's header when one ends.
bool NextImageData(void *context, ByteSpan *piece) {
  PngChunkReader &r = *static_cast<PngChunkReader *>(context);
  while (r.inImageData && r.failure == DecodeFailure::kNone) {
    if (r.left > 0) {
      if (!TakeSourceSpan(r.reader, r.left, piece)) {
        Stop(r, DecodeFailure::kTruncated);
        break;
      }
      r.crc = libdeflate_crc32(r.crc, piece->data, piece->size);
      r.left -= static_cast<uint32_t>(piece->size);
      return true;
    }
    if (CheckCrc(r) != DecodeFailure::kNone || ReadChunkHeader(r) != DecodeFailure::kNone)
      break;
    if (!IsType(r.type, kPngImageDataChunk)) {
      r.imageDataEnded = true;
      break;
    }
  }
  r.inImageData = false;
  return false;
}

uint64_t NoKnownSize(void *) {
  return 0;
}

} // namespace

DecodeFailure StartPngChunks(PngChunkReader &r, FileSource source, PngChunks &chunks) {
  r = PngChunkReader{};
  r.reader = StartSourceReader(source);
  r.failure = DecodeFailure::kNone;
  // A file cut inside the signature is still a PNG file's start.
  uint8_t signature[8];
  const size_t signatureBytes = ReadSourceBytes(r.reader, signature, 8);
  if (signatureBytes > 0 && std::memcmp(signature, kPngSignature, signatureBytes) != 0)
    return Stop(r, DecodeFailure::kNotThisFormat);
  if (signatureBytes < 8)
    return Stop(r, DecodeFailure::kTruncated);
  std::memset(chunks.paletteBgr, 0, sizeof chunks.paletteBgr);
  chunks.transparency.present = false;
  std::memset(chunks.transparency.paletteAlpha, 0xFF, sizeof chunks.transparency.paletteAlpha);
  std::memset(chunks.transparency.transparentSample, 0,
              sizeof chunks.transparency.transparentSample);
  for (bool first = true;; first = false) {
    if (ReadChunkHeader(r) != DecodeFailure::kNone)
      return r.failure;
    if (!first && IsType(r.type, kPngImageDataChunk)) {
      if (chunks.header.colorType == kPngIndexedColour && r.paletteEntries == 0)
        return Stop(r, DecodeFailure::kCorrupt);
      r.inImageData = true;
      return DecodeFailure::kNone;
    }
    if (ReadChunkBeforeImageData(r, first, chunks) != DecodeFailure::kNone)
      return r.failure;
  }
}

FileSource PngImageDataSource(PngChunkReader &r) {
  return FileSource{NextImageData, NoKnownSize, &r};
}

DecodeFailure FinishPngChunks(PngChunkReader &r) {
  ByteSpan piece;
  while (NextImageData(&r, &piece)) {
  }
  if (r.failure != DecodeFailure::kNone)
    return r.failure;
  // The chunk after the image data, its header read.
  for (;;) {
    if (ReadChunkData(r, nullptr) != DecodeFailure::kNone)
      return r.failure;
    if (IsType(r.type, kPngEndChunk))
      return DecodeFailure::kNone;
    if (IsType(r.type, kPngImageDataChunk) || IsType(r.type, kPngPaletteChunk) ||
        IsType(r.type, kPngHeaderChunk))
      return Stop(r, DecodeFailure::kCorrupt);
    if (IsCritical(r.type))
      return Stop(r, DecodeFailure::kUnsupported);
    if (ReadChunkHeader(r) != DecodeFailure::kNone)
      return r.failure;
  }
}
