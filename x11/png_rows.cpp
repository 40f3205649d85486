#include "x11/png_rows.h"

#include <cstdlib>
#include <cstring>

namespace {

int Channels(uint8_t colorType) {
  switch (colorType) {
  case 2:
    return 3;
  case 4:
    return 2;
  case 6:
    return 4;
  default:
    return 1;
  }
}

uint8_t Paeth(uint8_t left, uint8_t above, uint8_t upperLeft) {
  const int toLeft = std::abs(above - upperLeft);
  const int toAbove = std::abs(left - upperLeft);
  const int toUpperLeft = std::abs(left + above - 2 * upperLeft);
  if (toLeft <= toAbove && toLeft <= toUpperLeft)
    return left;
  return toAbove <= toUpperLeft ? above : upperLeft;
}

// One copy of the filter loops per pixel size, so that the left neighbour's distance is a
// constant. They run byte by byte: with pixels of 3 or 4 bytes the processor overlaps the
// samples' chains itself, and a vector loop taking one pixel at a time (each pixel's left
// neighbour is the one just made) measured slower on Paeth and Average.
template <int kStep>
bool Unfilter(uint8_t filter, uint8_t *row, const uint8_t *previous, size_t bytes) {
  switch (filter) {
  case 0:
    return true;
  case 1:
    for (size_t i = kStep; i < bytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] + row[i - kStep]);
    return true;
  case 2:
    for (size_t i = 0; i < bytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] + previous[i]);
    return true;
  case 3:
    for (size_t i = 0; i < kStep && i < bytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] + (previous[i] >> 1));
    for (size_t i = kStep; i < bytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] + ((row[i - kStep] + previous[i]) >> 1));
    return true;
  case 4:
    for (size_t i = 0; i < kStep && i < bytes; ++i)
      row[i] = static_cast<uint8_t>(row[i] + previous[i]);
    for (size_t i = kStep; i < bytes; ++i)
      row[i] =
          static_cast<uint8_t>(row[i] + Paeth(row[i - kStep], previous[i], previous[i - kStep]));
    return true;
  default:
    return false;
  }
}

// Direct colour: each pixel's red, green and blue samples at fixed byte offsets (the high byte of
// a 16-bit sample comes first).
template <int kPixelBytes, int kRed, int kGreen, int kBlue>
void DirectToBgr(const uint8_t *row, uint32_t width, uint8_t *bgr) {
  for (uint32_t x = 0; x < width; ++x, row += kPixelBytes, bgr += 3) {
    bgr[0] = row[kBlue];
    bgr[1] = row[kGreen];
    bgr[2] = row[kRed];
  }
}

// One sample of 1 to 8 bits a pixel, looked up in the colour table; samples are packed from the
// high bits of each byte.
template <int kBits>
void IndexedToBgr(const uint8_t *table, const uint8_t *row, uint32_t width, uint8_t *bgr) {
  constexpr int kPerByte = 8 / kBits;
  constexpr unsigned kMask = (1u << kBits) - 1;
  for (uint32_t x = 0; x < width; ++x, bgr += 3) {
    const unsigned shift = 8 - kBits - (x % kPerByte) * kBits;
    const uint8_t *colour = table + 3 * ((row[x / kPerByte] >> shift) & kMask);
    bgr[0] = colour[0];
    bgr[1] = colour[1];
    bgr[2] = colour[2];
  }
}

} // namespace

uint64_t PngRowBytes(const PngHeader &header, uint32_t width) {
  const uint64_t bits = uint64_t{width} * Channels(header.colorType) * header.bitDepth;
  return (bits + 7) / 8;
}

int PngFilterStep(const PngHeader &header) {
  const int bits = Channels(header.colorType) * header.bitDepth;
  return bits < 8 ? 1 : bits / 8;
}

bool UnfilterPngRow(uint8_t filter, uint8_t *row, const uint8_t *previous, size_t rowBytes,
                    int step) {
  switch (step) {
  case 1:
    return Unfilter<1>(filter, row, previous, rowBytes);
  case 2:
    return Unfilter<2>(filter, row, previous, rowBytes);
  case 3:
    return Unfilter<3>(filter, row, previous, rowBytes);
  case 4:
    return Unfilter<4>(filter, row, previous, rowBytes);
  case 6:
    return Unfilter<6>(filter, row, previous, rowBytes);
  default:
    return Unfilter<8>(filter, row, previous, rowBytes);
  }
}

void MakePngColourTable(const PngChunks &chunks, uint8_t tableBgr[256 * 3]) {
  const PngHeader &header = chunks.header;
  if (header.colorType == 3) {
    std::memcpy(tableBgr, chunks.paletteBgr, 256 * 3);
    return;
  }
  std::memset(tableBgr, 0, 256 * 3);
  if (header.colorType != 0 || header.bitDepth > 8)
    return;
  const unsigned levels = 1u << header.bitDepth;
  for (unsigned i = 0; i < levels; ++i) {
    const uint8_t gray = static_cast<uint8_t>(i * 255 / (levels - 1));
    std::memset(tableBgr + 3 * i, gray, 3);
  }
}

void PngRowToBgr(const PngHeader &header, const uint8_t *tableBgr, const uint8_t *row,
                 uint32_t width, uint8_t *bgr) {
  const bool wide = header.bitDepth == 16;
  switch (header.colorType) {
  case 2:
    return wide ? DirectToBgr<6, 0, 2, 4>(row, width, bgr)
                : DirectToBgr<3, 0, 1, 2>(row, width, bgr);
  case 6:
    return wide ? DirectToBgr<8, 0, 2, 4>(row, width, bgr)
                : DirectToBgr<4, 0, 1, 2>(row, width, bgr);
  case 4:
    return wide ? DirectToBgr<4, 0, 0, 0>(row, width, bgr)
                : DirectToBgr<2, 0, 0, 0>(row, width, bgr);
  default:
    break;
  }
  switch (header.bitDepth) {
  case 16:
    return DirectToBgr<2, 0, 0, 0>(row, width, bgr);
  case 8:
    return IndexedToBgr<8>(tableBgr, row, width, bgr);
  case 4:
    return IndexedToBgr<4>(tableBgr, row, width, bgr);
  case 2:
    return IndexedToBgr<2>(tableBgr, row, width, bgr);
  default:
    return IndexedToBgr<1>(tableBgr, row, width, bgr);
  }
}
