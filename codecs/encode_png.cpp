#include "codecs/encode_png.h"

#include <cstring>
#include <memory>
#include <new>

#include <libdeflate.h>

#include "image/dib.h"

namespace {

// libdeflate's fastest level with the Sub filter, as measured on 960 x 540 results: about 10 ms
// for screenshot-like and photo-like ones alike. Without a filter photos took twice as long
// and came out nearly twice as large; Up and the higher levels were slower for a few percent
// less.
constexpr int kLevel = 1;
constexpr uint8_t kSubFilter = 1;

void PutBigEndian32(uint8_t *out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

// Writes a chunk's length, type and CRC around the `length` data bytes already in place after
// them.
void CloseChunk(uint8_t *chunk, const char *type, size_t length) {
  PutBigEndian32(chunk, static_cast<uint32_t>(length));
  std::memcpy(chunk + 4, type, 4);
  PutBigEndian32(chunk + 8 + length, libdeflate_crc32(0, chunk + 4, length + 4));
}

// One picture row as PNG takes it: its filter byte, then red, green, blue, each less the sample
// one pixel to the left.
void FilterRow(const uint8_t *bgr, int32_t width, uint8_t *out) {
  out[0] = kSubFilter;
  uint8_t *rgb = out + 1;
  uint8_t left[3] = {0, 0, 0};
  for (int32_t x = 0; x < width; ++x, bgr += 3, rgb += 3) {
    rgb[0] = static_cast<uint8_t>(bgr[2] - left[0]);
    rgb[1] = static_cast<uint8_t>(bgr[1] - left[1]);
    rgb[2] = static_cast<uint8_t>(bgr[0] - left[2]);
    left[0] = bgr[2];
    left[1] = bgr[1];
    left[2] = bgr[0];
  }
}

// The same with alpha: red, green, blue and alpha, each less the sample one pixel to the left.
void FilterRowWithAlpha(const uint8_t *bgr, const uint8_t *alpha, int32_t width, uint8_t *out) {
  out[0] = kSubFilter;
  uint8_t *rgba = out + 1;
  uint8_t left[4] = {0, 0, 0, 0};
  for (int32_t x = 0; x < width; ++x, bgr += 3, alpha += 3, rgba += 4) {
    rgba[0] = static_cast<uint8_t>(bgr[2] - left[0]);
    rgba[1] = static_cast<uint8_t>(bgr[1] - left[1]);
    rgba[2] = static_cast<uint8_t>(bgr[0] - left[2]);
    rgba[3] = static_cast<uint8_t>(alpha[0] - left[3]);
    left[0] = bgr[2];
    left[1] = bgr[1];
    left[2] = bgr[0];
    left[3] = alpha[0];
  }
}

} // namespace

std::vector<uint8_t> EncodePngFromDib(const uint8_t *rows, int32_t width, int32_t height,
                                      const uint8_t *alphaRows) {
  const size_t stride = static_cast<size_t>(DibStride(width));
  const size_t samples = alphaRows != nullptr ? 4 : 3;
  const size_t rowBytes = 1 + samples * static_cast<size_t>(width);
  const size_t rawBytes = rowBytes * static_cast<size_t>(height);
  std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[rawBytes]);
  if (raw == nullptr)
    return {};
  // Picture rows run top-down, the block's bottom-up.
  for (int32_t y = 0; y < height; ++y) {
    const size_t from = static_cast<size_t>(height - 1 - y) * stride;
    uint8_t *to = raw.get() + static_cast<size_t>(y) * rowBytes;
    if (alphaRows != nullptr)
      FilterRowWithAlpha(rows + from, alphaRows + from, width, to);
    else
      FilterRow(rows + from, width, to);
  }

  libdeflate_compressor *compressor = libdeflate_alloc_compressor(kLevel);
  if (compressor == nullptr)
    return {};
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr size_t kHeaderAt = 8;
  constexpr size_t kImageDataAt = kHeaderAt + 12 + 13;
  const size_t most = libdeflate_zlib_compress_bound(compressor, rawBytes);
  std::vector<uint8_t> file;
  try {
    file.resize(kImageDataAt + 12 + most + 12);
  } catch (const std::bad_alloc &) {
    libdeflate_free_compressor(compressor);
    return {};
  }
  const size_t streamBytes =
      libdeflate_zlib_compress(compressor, raw.get(), rawBytes, &file[kImageDataAt + 8], most);
  libdeflate_free_compressor(compressor);
  if (streamBytes == 0)
    return {};

  std::memcpy(file.data(), kSignature, 8);
  uint8_t *header = &file[kHeaderAt + 8];
  PutBigEndian32(header, static_cast<uint32_t>(width));
  PutBigEndian32(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  header[10] = 0; // deflate
  header[11] = 0; // the five filter types
  header[12] = 0; // not interlaced
  if (alphaRows != nullptr)
    header[9] = 6; // RGBA
  CloseChunk(&file[kHeaderAt], "IHDR", 13);
  CloseChunk(&file[kImageDataAt], "IDAT", streamBytes);
  const size_t endAt = kImageDataAt + 12 + streamBytes;
  CloseChunk(&file[endAt], "IEND", 0);
  file.resize(endAt + 12);
  return file;
}
