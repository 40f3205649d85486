#include "codecs/encode_bmp.h"

#include <cstring>
#include <new>

#include "image/dib.h"

namespace {

void PutLittle(std::vector<uint8_t> &out, size_t at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<uint8_t> EncodeBmp(const uint8_t *rows, int32_t width, int32_t height) {
  constexpr size_t kHeadersBytes = 14 + 40;
  const size_t pixelBytes = static_cast<size_t>(DibStride(width)) * static_cast<size_t>(height);
  std::vector<uint8_t> out(kHeadersBytes + pixelBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLittle(out, 2, static_cast<uint32_t>(out.size()), 4);
  PutLittle(out, 10, kHeadersBytes, 4);
  PutLittle(out, 14, 40, 4);
  PutLittle(out, 18, static_cast<uint32_t>(width), 4);
  PutLittle(out, 22, static_cast<uint32_t>(height), 4);
  PutLittle(out, 26, 1, 2);
  PutLittle(out, 28, 24, 2);
  PutLittle(out, 34, static_cast<uint32_t>(pixelBytes), 4);
  std::memcpy(out.data() + kHeadersBytes, rows, pixelBytes);
  // The block leaves its row padding undefined; a file's is zero.
  const size_t stride = static_cast<size_t>(DibStride(width));
  const size_t used = static_cast<size_t>(width) * 3;
  if (stride != used) {
    for (int32_t y = 0; y < height; ++y)
      std::memset(out.data() + kHeadersBytes + static_cast<size_t>(y) * stride + used, 0,
                  stride - used);
  }
  return out;
}

std::vector<uint8_t> EncodeBmpWithAlpha(const uint8_t *rows, const uint8_t *alphaRows,
                                        int32_t width, int32_t height) {
  constexpr size_t kV5HeaderBytes = 124;
  constexpr size_t kHeadersBytes = 14 + kV5HeaderBytes;
  constexpr uint32_t kBitFields = 3;
  constexpr uint32_t kSrgb = 0x73524742; // 'sRGB'
  constexpr uint32_t kPictureIntent = 4; // LCS_GM_IMAGES
  const size_t rowBytes = 4 * static_cast<size_t>(width);
  const size_t pixelBytes = rowBytes * static_cast<size_t>(height);
  std::vector<uint8_t> out;
  try {
    out.assign(kHeadersBytes + pixelBytes, 0);
  } catch (const std::bad_alloc &) {
    return {};
  }
  out[0] = 'B';
  out[1] = 'M';
  PutLittle(out, 2, static_cast<uint32_t>(out.size()), 4);
  PutLittle(out, 10, kHeadersBytes, 4);
  PutLittle(out, 14, kV5HeaderBytes, 4);
  PutLittle(out, 18, static_cast<uint32_t>(width), 4);
  PutLittle(out, 22, static_cast<uint32_t>(height), 4); // positive: bottom-up, as the block
  PutLittle(out, 26, 1, 2);
  PutLittle(out, 28, 32, 2);
  PutLittle(out, 30, kBitFields, 4);
  PutLittle(out, 34, static_cast<uint32_t>(pixelBytes), 4);
  PutLittle(out, 54, 0x00FF0000, 4); // red
  PutLittle(out, 58, 0x0000FF00, 4); // green
  PutLittle(out, 62, 0x000000FF, 4); // blue
  PutLittle(out, 66, 0xFF000000, 4); // alpha
  PutLittle(out, 70, kSrgb, 4);
  PutLittle(out, 122, kPictureIntent, 4);
  const size_t stride = static_cast<size_t>(DibStride(width));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *bgr = rows + static_cast<size_t>(y) * stride;
    const uint8_t *alpha = alphaRows + static_cast<size_t>(y) * stride;
    uint8_t *bgra = out.data() + kHeadersBytes + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x, bgr += 3, alpha += 3, bgra += 4) {
      bgra[0] = bgr[0];
      bgra[1] = bgr[1];
      bgra[2] = bgr[2];
      bgra[3] = alpha[0];
    }
  }
  return out;
}
