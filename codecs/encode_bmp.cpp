#include "codecs/encode_bmp.h"

#include <cstring>

#include "codecs/bmp_format.h"
#include "codecs/byte_order.h"
#include "image/dib.h"

std::vector<uint8_t> EncodeBmp(const uint8_t *rows, int32_t width, int32_t height) {
  constexpr size_t kHeadersBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
  const size_t pixelBytes = static_cast<size_t>(DibStride(width)) * static_cast<size_t>(height);
  std::vector<uint8_t> out(kHeadersBytes + pixelBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  StoreLittle32(&out[kBmpFileSizeAt], static_cast<uint32_t>(out.size()));
  StoreLittle32(&out[kBmpOffBitsAt], kHeadersBytes);
  StoreLittle32(&out[kBmpHeaderSizeAt], kBmpInfoHeaderBytes);
  StoreLittle32(&out[kBmpWidthAt], static_cast<uint32_t>(width));
  StoreLittle32(&out[kBmpHeightAt], static_cast<uint32_t>(height)); // positive: bottom-up
  StoreLittle16(&out[kBmpPlanesAt], 1);
  StoreLittle16(&out[kBmpBitCountAt], 24);
  StoreLittle32(&out[kBmpSizeImageAt], static_cast<uint32_t>(pixelBytes)); // BI_RGB: compression 0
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
