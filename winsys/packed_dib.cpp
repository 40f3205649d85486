#include "winsys/packed_dib.h"

#include <cstdint>
#include <cstring>

namespace {

struct DibShape {
  uint64_t headerBytes; // header, and the three masks that follow a 40-byte header with bit fields
  uint64_t tableBytes;
  uint64_t width;
  uint64_t height; // rows, whichever way they run
  uint64_t bitCount;
  bool compressed;
  uint64_t imageBytes; // biSizeImage
};

// The colour table is where the system looks for it: as many entries as biClrUsed says, or else
// one per value of a pixel of up to 8 bits. The system reads at most 256 entries: told 300, it
// takes the pixels from right after the 256th, whether 256 or 300 are there.
uint64_t TableEntries(uint64_t declared, uint64_t bitCount) {
  if (declared != 0)
    return declared < 256 ? declared : 256;
  return bitCount <= 8 ? uint64_t{1} << bitCount : 0;
}

bool ReadShape(const unsigned char *data, SIZE_T size, DibShape *shape) {
  if (size < sizeof(DWORD))
    return false;
  DWORD headerSize;
  std::memcpy(&headerSize, data, sizeof headerSize);
  if (headerSize == sizeof(BITMAPCOREHEADER)) {
    if (size < sizeof(BITMAPCOREHEADER))
      return false;
    BITMAPCOREHEADER core;
    std::memcpy(&core, data, sizeof core);
    *shape = DibShape{sizeof core, 0, core.bcWidth, core.bcHeight, core.bcBitCount, false, 0};
    // Core tables hold three bytes per entry and always one entry per pixel value.
    shape->tableBytes = core.bcBitCount <= 8 ? 3 * (uint64_t{1} << core.bcBitCount) : 0;
    return true;
  }
  if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > size)
    return false;
  BITMAPINFOHEADER info;
  std::memcpy(&info, data, sizeof info);
  if (info.biWidth < 0)
    return false;
  const uint64_t masks = info.biCompression == BI_BITFIELDS ? 3 * sizeof(DWORD) : 0;
  const uint64_t minimum = sizeof info + masks;
  shape->headerBytes = headerSize > minimum ? headerSize : minimum;
  shape->tableBytes = sizeof(RGBQUAD) * TableEntries(info.biClrUsed, info.biBitCount);
  shape->width = static_cast<uint64_t>(info.biWidth);
  const int64_t height = info.biHeight;
  shape->height = static_cast<uint64_t>(height < 0 ? -height : height);
  shape->bitCount = info.biBitCount;
  shape->compressed = info.biCompression != BI_RGB && info.biCompression != BI_BITFIELDS;
  shape->imageBytes = info.biSizeImage;
  return true;
}

} // namespace

bool PackedDibIsComplete(const void *data, SIZE_T size) {
  DibShape shape;
  if (!ReadShape(static_cast<const unsigned char *>(data), size, &shape))
    return false;
  // The system gives a 1 x 1 black bitmap for an empty image; there is nothing to resize.
  if (shape.width == 0 || shape.height == 0)
    return false;
  const uint64_t bytes = size;
  if (shape.headerBytes + shape.tableBytes > bytes)
    return false;
  const uint64_t pixelRoom = bytes - shape.headerBytes - shape.tableBytes;
  if (shape.compressed)
    return shape.imageBytes != 0 && shape.imageBytes <= pixelRoom;
  // Rows padded to 4 bytes; dividing first keeps the product of stride and height from wrapping.
  const uint64_t stride = (shape.width * shape.bitCount + 31) / 32 * 4;
  return stride == 0 || shape.height <= pixelRoom / stride;
}
