#include "image/averaging/copy_pixels.h"

#include <cstring>

void CopyPixels(const SourceRows &source, const TargetRows &target) {
  const size_t rowBytes = 3 * static_cast<size_t>(target.width);
  if (rowBytes == static_cast<size_t>(target.stride)) {
    // No padding: the rows form one run of bytes.
    std::memcpy(target.bytes, source.bytes, rowBytes * target.height);
    return;
  }
  for (int32_t y = 0; y < target.height; ++y)
    std::memcpy(TargetRow(target, y), SourceRow(source, y), rowBytes);
}
