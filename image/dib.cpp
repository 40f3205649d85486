#include "image/dib.h"

#include <cstring>

HGLOBAL AllocateDib(int32_t width, int32_t height) {
  if (width < 1 || height < 1 || DibBlockBytes(width, height) > INT32_MAX)
    return nullptr;

  BITMAPV4HEADER header;
  std::memset(&header, 0, sizeof header);
  header.bV4Size = kDibHeaderBytes;
  header.bV4Width = width;
  header.bV4Height = height; // positive: rows are stored bottom-up
  header.bV4Planes = 1;
  header.bV4BitCount = 24;
  header.bV4V4Compression = BI_RGB;

  // The header goes in while the block is small; the enlargement keeps those bytes and leaves
  // the added pixel area uncleared.
  HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kDibHeaderBytes);
  if (small == nullptr)
    return nullptr;
  std::memcpy(GlobalLock(small), &header, sizeof header);
  GlobalUnlock(small);

  HGLOBAL full = GlobalReAlloc(small, static_cast<SIZE_T>(DibBlockBytes(width, height)), 0);
  if (full == nullptr) {
    GlobalFree(small);
    return nullptr;
  }
  return full;
}
