#include "tests/codecs/bmp_files.h"

#include <cstddef>

#include "codecs/byte_order.h"

std::vector<uint8_t> MakeBmp(const BmpSpec &spec) {
  const bool core = spec.headerSize == 12;
  const bool masksInside = spec.headerSize >= 56;
  const std::size_t masksAfter = masksInside ? 0 : 4 * spec.masks.size();
  const std::size_t entryBytes = core ? 3 : 4;
  const std::size_t pixelsAt = 14 + spec.headerSize + masksAfter + entryBytes * spec.palette.size();
  std::vector<uint8_t> bmp(pixelsAt, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  StoreLittle32(&bmp[2], static_cast<uint32_t>(pixelsAt + spec.pixels.size()));
  StoreLittle32(&bmp[10], static_cast<uint32_t>(pixelsAt));
  StoreLittle32(&bmp[14], spec.headerSize);
  if (core) {
    StoreLittle16(&bmp[18], static_cast<uint16_t>(spec.width));
    StoreLittle16(&bmp[20], static_cast<uint16_t>(spec.height));
    StoreLittle16(&bmp[22], 1);
    StoreLittle16(&bmp[24], spec.bitCount);
  } else {
    StoreLittle32(&bmp[18], static_cast<uint32_t>(spec.width));
    StoreLittle32(&bmp[22], static_cast<uint32_t>(spec.height));
    StoreLittle16(&bmp[26], 1);
    StoreLittle16(&bmp[28], spec.bitCount);
    StoreLittle32(&bmp[30], spec.compression);
    uint32_t sizeImage = spec.sizeImage;
    if (sizeImage == 0 && !spec.keepZeroSizeImage &&
        (spec.compression == 1 || spec.compression == 2))
      sizeImage = static_cast<uint32_t>(spec.pixels.size());
    StoreLittle32(&bmp[34], sizeImage);
    StoreLittle32(&bmp[46], spec.colorsUsed);
  }
  for (std::size_t i = 0; i < spec.masks.size(); ++i)
    StoreLittle32(&bmp[54 + 4 * i], spec.masks[i]);
  uint8_t *entry = &bmp[14 + spec.headerSize + masksAfter];
  for (uint32_t rgb : spec.palette) {
    entry[0] = static_cast<uint8_t>(rgb);
    entry[1] = static_cast<uint8_t>(rgb >> 8);
    entry[2] = static_cast<uint8_t>(rgb >> 16);
    entry += entryBytes;
  }
  bmp.insert(bmp.end(), spec.pixels.begin(), spec.pixels.end());
  return bmp;
}
