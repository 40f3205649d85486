/*
 * Lays out a BMP in file order: the 14-byte file header, the bitmap header, masks that do not lie
 * inside it, the colour table and the pixel bytes. No field is checked against another, so the
 * tests can describe files that contradict themselves.
 */
#include "tests/codecs/bmp_files.h"

#include <cstddef>

#include "codecs/byte_order.h"

std::vector<uint8_t> MakeBmp(const BmpFileParts &parts) {
  const bool core = parts.headerSize == 12;
  const bool masksInside = parts.headerSize >= 56;
  // Three masks after a 40-byte header add 12 bytes, so without a palette the pixels start at 14 +
  // 40 + 12 = 66.
  const std::size_t masksAfter = masksInside ? 0 : 4 * parts.masks.size();
  const std::size_t entryBytes = core ? 3 : 4;
  const std::size_t pixelsAt =
      14 + parts.headerSize + masksAfter + entryBytes * parts.palette.size();
  std::vector<uint8_t> bmp(pixelsAt, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  StoreLittle32(&bmp[2], static_cast<uint32_t>(pixelsAt + parts.pixels.size()));
  StoreLittle32(&bmp[10], static_cast<uint32_t>(pixelsAt));
  StoreLittle32(&bmp[14], parts.headerSize);
  if (core) {
    StoreLittle16(&bmp[18], static_cast<uint16_t>(parts.width));
    StoreLittle16(&bmp[20], static_cast<uint16_t>(parts.height));
    StoreLittle16(&bmp[22], 1);
    StoreLittle16(&bmp[24], parts.bitCount);
  } else {
    StoreLittle32(&bmp[18], static_cast<uint32_t>(parts.width));
    StoreLittle32(&bmp[22], static_cast<uint32_t>(parts.height));
    StoreLittle16(&bmp[26], 1);
    StoreLittle16(&bmp[28], parts.bitCount);
    StoreLittle32(&bmp[30], parts.compression);
    uint32_t sizeImage = parts.sizeImage;
    if (sizeImage == 0 && !parts.keepZeroSizeImage &&
        (parts.compression == 1 || parts.compression == 2))
      sizeImage = static_cast<uint32_t>(parts.pixels.size());
    StoreLittle32(&bmp[34], sizeImage);
    StoreLittle32(&bmp[46], parts.colorsUsed);
  }
  // Offset 54 is 14 + 40: the same place serves masks inside a longer header and masks right after
  // a 40-byte one.
  for (std::size_t i = 0; i < parts.masks.size(); ++i)
    StoreLittle32(&bmp[54 + 4 * i], parts.masks[i]);
  uint8_t *entry = &bmp[14 + parts.headerSize + masksAfter];
  for (uint32_t rgb : parts.palette) {
    entry[0] = static_cast<uint8_t>(rgb);
    entry[1] = static_cast<uint8_t>(rgb >> 8);
    entry[2] = static_cast<uint8_t>(rgb >> 16);
    entry += entryBytes;
  }
  bmp.insert(bmp.end(), parts.pixels.begin(), parts.pixels.end());
  return bmp;
}
