/*
 * Copies the source rows into a DIB block, resamples it and copies the pixels back out; if either
 * block cannot be made, the image returned is empty.
 */
#include "tests/wine/expected_resample.h"

#include <cstring>

#include "image/dib.h"
#include "image/resample_dib.h"

RgbImage ExpectedResample(const RgbImage &source, int32_t targetWidth, int32_t targetHeight) {
  RgbImage result;
  HGLOBAL sourceBlock = AllocateDib(source.width, source.height);
  if (!sourceBlock) {
    return result;
  }
  // One copy for all rows works only while the image record and the block agree in stride and row
  // order.
  std::memcpy(DibPixels(GlobalLock(sourceBlock)), source.rows.data(), source.rows.size());
  GlobalUnlock(sourceBlock);
  HGLOBAL resultBlock =
      ResampleDib(sourceBlock, source.width, source.height, targetWidth, targetHeight);
  if (resultBlock) {
    result = MakeImage(targetWidth, targetHeight, Rgb{0, 0, 0});
    std::memcpy(result.rows.data(), DibPixels(GlobalLock(resultBlock)), result.rows.size());
    GlobalUnlock(resultBlock);
    // Padding bytes are undefined in a block; the image record keeps them zero.
    int32_t stride = DibStride(targetWidth);
    for (int32_t row = 0; row < targetHeight; ++row) {
      // A row 5 pixels wide has 15 colour bytes in a stride of 16, so one byte is cleared.
      std::memset(&result.rows[static_cast<size_t>(row) * stride + 3 * targetWidth], 0,
                  stride - 3 * targetWidth);
    }
    GlobalFree(resultBlock);
  }
  GlobalFree(sourceBlock);
  return result;
}
