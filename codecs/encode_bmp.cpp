/*
 * Builds whole BMP files in memory from locked image rows, either as plain 24-bit pixels or as
 * 32-bit pixels with alpha taken from a second set of rows. Both functions size one zeroed buffer
 * for headers and pixels, store the header fields at fixed offsets, then fill in the rows in the
 * order they came, bottom row first. They share no state, and the input rows are only read.
 */
#include "codecs/encode_bmp.h"

#include <cstring>
#include <new>

#include "codecs/bmp_format.h"
#include "codecs/byte_order.h"
#include "image/dib.h"

std::vector<uint8_t> EncodeBmp(const uint8_t *rows, int32_t width, int32_t height) {
  constexpr size_t kHeadersBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
  const size_t pixelBytes = static_cast<size_t>(DibStride(width)) * static_cast<size_t>(height);
  // Starting from zeros matters: header fields that are not stored below, such as the compression,
  // stay 0. A failed allocation here reaches the caller as std::bad_alloc.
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
  // A width of 5 uses 15 bytes of a 16-byte row, so one byte is cleared; a width of 4 uses all 12
  // and needs no pass.
  if (stride != used) {
    for (int32_t y = 0; y < height; ++y)
      std::memset(out.data() + kHeadersBytes + static_cast<size_t>(y) * stride + used, 0,
                  stride - used);
  }
  return out;
}

// Both inputs have the padded 24-bit row layout and the same size. Unlike EncodeBmp, running out
// of memory gives an empty vector.
std::vector<uint8_t> EncodeBmpWithAlpha(const uint8_t *rows, const uint8_t *alphaRows,
                                        int32_t width, int32_t height) {
  // BITMAPV5HEADER's fields past the masks: the colour space, its end points and gammas (unused
  // for sRGB), the rendering intent, and an ICC profile's place (none).
  constexpr uint32_t kV5HeaderBytes = 124;
  constexpr size_t kColourSpaceAt = kBmpAlphaMaskAt + 4;
  // The 108 counts from the start of the info header, so the file header's size is added.
  constexpr size_t kIntentAt = kBmpFileHeaderBytes + 108;
  constexpr uint32_t kSrgb = 0x73524742; // LCS_sRGB, 'sRGB'
  constexpr uint32_t kPictureIntent = 4; // LCS_GM_IMAGES
  constexpr size_t kHeadersBytes = kBmpFileHeaderBytes + kV5HeaderBytes;
  // Four bytes a pixel always end on a 4-byte boundary, so output rows need no padding and advance
  // by their own size, not by the input's stride.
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
  StoreLittle32(&out[kBmpFileSizeAt], static_cast<uint32_t>(out.size()));
  StoreLittle32(&out[kBmpOffBitsAt], kHeadersBytes);
  StoreLittle32(&out[kBmpHeaderSizeAt], kV5HeaderBytes);
  StoreLittle32(&out[kBmpWidthAt], static_cast<uint32_t>(width));
  StoreLittle32(&out[kBmpHeightAt], static_cast<uint32_t>(height)); // positive: bottom-up
  StoreLittle16(&out[kBmpPlanesAt], 1);
  StoreLittle16(&out[kBmpBitCountAt], 32);
  StoreLittle32(&out[kBmpCompressionAt], kBmpBitFields);
  StoreLittle32(&out[kBmpSizeImageAt], static_cast<uint32_t>(pixelBytes));
  // Masks apply to each pixel read as a little-endian 32-bit value, so red's mask selects the
  // third byte, bgra[2] below.
  StoreLittle32(&out[kBmpMasksAt], 0x00FF0000);     // red
  StoreLittle32(&out[kBmpMasksAt + 4], 0x0000FF00); // green
  StoreLittle32(&out[kBmpMasksAt + 8], 0x000000FF); // blue
  StoreLittle32(&out[kBmpAlphaMaskAt], 0xFF000000);
  StoreLittle32(&out[kColourSpaceAt], kSrgb);
  StoreLittle32(&out[kIntentAt], kPictureIntent);
  const size_t stride = static_cast<size_t>(DibStride(width));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *bgr = rows + static_cast<size_t>(y) * stride;
    const uint8_t *alpha = alphaRows + static_cast<size_t>(y) * stride;
    uint8_t *bgra = out.data() + kHeadersBytes + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x, bgr += 3, alpha += 3, bgra += 4) {
      bgra[0] = bgr[0];
      bgra[1] = bgr[1];
      bgra[2] = bgr[2];
      // The alpha rows repeat one value in all three bytes of a pixel, so the first is enough.
      bgra[3] = alpha[0];
    }
  }
  return out;
}
