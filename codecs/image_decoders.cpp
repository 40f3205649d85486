/*
 * Puts the PNG, BMP and JPEG decoders behind one signature, passing null where they could report a
 * failure's detail; the JPEG decoder takes a pointer and a size, so its source goes through a
 * gathering step.
 */
#include "codecs/image_decoders.h"

#include <climits>

#include "codecs/decode_bmp.h"
#include "codecs/decode_jpeg.h"
#include "codecs/decode_png.h"
#include "image/alpha/premultiply.h"

namespace {

// No file larger than a block's own largest size holds an image a block can take.
constexpr size_t kMostFileBytes = INT32_MAX;

HGLOBAL DecodeGathered(FileSource source, HGLOBAL *alpha,
                       HGLOBAL (*decode)(const uint8_t *, size_t, DecodeFailure *, HGLOBAL *)) {
  // Cleared first, so that a source that fails to gather, where `decode` never runs, leaves no
  // stale handle with the caller.
  if (alpha != nullptr)
    *alpha = nullptr;
  GatheredFile file;
  HGLOBAL block = GatherSource(source, file, kMostFileBytes)
                      ? decode(file.data, file.size, nullptr, alpha)
                      : nullptr;
  // Reached whether or not gathering succeeded, and after `decode` has read the bytes.
  FreeGatheredFile(file);
  return block;
}

} // namespace

HGLOBAL DecodePngFile(FileSource source, HGLOBAL *alpha) {
  return DecodePngToDib(source, nullptr, alpha);
}

HGLOBAL DecodeBmpFile(FileSource source, HGLOBAL *alpha) {
  return DecodeBmpToDib(source, nullptr, alpha);
}

HGLOBAL DecodeJpegFile(FileSource source, HGLOBAL *alpha) {
  return DecodeGathered(source, alpha, DecodeJpegToDib);
}

// `block` must be a non-null handle to memory that starts with a BITMAPV4HEADER; the height keeps
// the header's sign.
void ReadDecodedSize(HGLOBAL block, HGLOBAL *alpha, int32_t *width, int32_t *height) {
  const BITMAPV4HEADER *header = static_cast<const BITMAPV4HEADER *>(GlobalLock(block));
  *width = header->bV4Width;
  *height = header->bV4Height;
  GlobalUnlock(block);
  if (alpha != nullptr)
    DropOpaqueAlpha(alpha, *width, *height);
}
