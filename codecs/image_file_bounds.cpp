#include "codecs/image_file_bounds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codecs/byte_order.h"
#include "codecs/png_format.h"

namespace {

// `bytesPerPixel` × width × height, `perRow` more a row, and the slack; a size past what 64 bits
// hold comes out as SIZE_MAX rather than wrapping (sides below 2^32 keep a row within them).
size_t Bound(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t perRow) {
  const uint64_t row = width * bytesPerPixel + perRow;
  if (height != 0 && row > (UINT64_MAX - kFileSlackBytes) / height)
    return SIZE_MAX;
  return static_cast<size_t>(row * height + kFileSlackBytes);
}

} // namespace

size_t MostPngBytes(const uint8_t *head, size_t count) {
  // A PNG file starts with its signature, then IHDR with the width and height first.
  if (count < 24 || std::memcmp(head, kPngSignature, 8) != 0 ||
      std::memcmp(head + 12, kPngHeaderChunk, 4) != 0)
    return kFileSlackBytes;
  // At most 8 bytes a pixel (16-bit RGBA) and a filter byte a row, stored uncompressed.
  return Bound(LoadBig32(head + 16), LoadBig32(head + 20), 8, 1);
}

size_t MostBmpBytes(const uint8_t *head, size_t count) {
  if (count < 26 || head[0] != 'B' || head[1] != 'M')
    return kFileSlackBytes;
  uint64_t width = 0;
  uint64_t height = 0;
  if (LoadLittle32(head + 14) == 12) {
    width = LoadLittle16(head + 18);
    height = LoadLittle16(head + 20);
  } else {
    width = LoadLittle32(head + 18);
    // Negative for top-down rows.
    const int64_t rows = static_cast<int32_t>(LoadLittle32(head + 22));
    height = static_cast<uint64_t>(rows < 0 ? -rows : rows);
  }
  // At most 4 bytes a pixel (32 bits, or RLE's worst of 2) and a row's padding or end code.
  return Bound(width, height, 4, 4);
}

size_t MostJpegBytes(const uint8_t *head, size_t count) {
  if (count < 2 || head[0] != 0xff || head[1] != 0xd8)
    return kFileSlackBytes;
  // The segments before the frame header, each a marker and a length (ITU T.81, B.1.1).
  size_t at = 2;
  while (at + 4 <= count && head[at] == 0xff) {
    const uint8_t marker = head[at + 1];
    if (marker == 0xff) {
      ++at;
      continue;
    }
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (at + 9 > count)
        break;
      // Four components at most, each coefficient's code at its longest, every byte stuffed.
      return Bound(LoadBig16(head + at + 7), LoadBig16(head + at + 5), 32, 0);
    }
    at += 2 + LoadBig16(head + at + 2);
  }
  return kFileSlackBytes;
}

BoundedFile StartBoundedFile(FileBound bound, size_t limit) {
  return BoundedFile{bound, limit, limit, {}, 0};
}

bool CountFileBytes(BoundedFile &file, const uint8_t *bytes, size_t count) {
  if (file.bound != nullptr && file.head.size() < kFileHeadBytes) {
    file.head.insert(file.head.end(), bytes,
                     bytes + std::min(count, kFileHeadBytes - file.head.size()));
    // Until the header has come its bound is the slack alone; it may then grow to the picture's.
    file.mostBytes = std::min(file.limit, file.bound(file.head.data(), file.head.size()));
  }
  file.received += count;
  return file.received <= file.mostBytes;
}
