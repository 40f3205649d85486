#include "codecs/encode_bmp.h"

#include <cstring>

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
