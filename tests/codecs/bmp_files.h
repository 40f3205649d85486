// BMP files made byte by byte for the decoder's tests, of every header the format has.
#pragma once

#include <cstdint>
#include <vector>

struct BmpFileParts {
  uint32_t headerSize = 40; // 12 (core), 40, 56, 108 or 124
  int32_t width = 1;
  int32_t height = 1; // negative: top-down
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  // Red, green, blue (and alpha) masks: inside a header of 56 bytes or more, else right after it.
  std::vector<uint32_t> masks = {};
  std::vector<uint32_t> palette = {}; // 0xRRGGBB entries
  uint32_t colorsUsed = 0;
  // biSizeImage; left 0 for run-length data, it is set to their length.
  uint32_t sizeImage = 0;
  bool keepZeroSizeImage = false;
  std::vector<uint8_t> pixels = {}; // rows as the file holds them, padding included
};

std::vector<uint8_t> MakeBmp(const BmpFileParts &parts);
