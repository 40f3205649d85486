// Pictures for the PNG benchmarks, as PNG files made by libpng: screenshot-like ones (flat
// panels, thin lines, rows of text-like marks, one noisy area) and photo-like ones (smooth
// shading with sensor noise), in the kinds the clipboard carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

enum class PictureContent { kScreenshot, kPhoto };
enum class PictureForm { kRgb, kRgba, kPalette, kRgbInterlaced, kRgb16 };

struct BenchPicture {
  std::string name;
  int32_t width;
  int32_t height;
  PictureContent content;
  PictureForm form;
  int level;       // zlib level the file is written at
  int filters = 0; // libpng's PNG_FILTER_* flags to choose from; 0: libpng's default choice
};

// Top-down rows of red, green, blue bytes.
Bytes PicturePixels(const BenchPicture &picture);

// The picture as a PNG file of its form, libpng choosing among its filters row by row, at its zlib
// level. Photos come out with Average rows by libpng's own choice and with Paeth rows as
// ImageMagick writes them (filters PNG_FILTER_PAETH).
Bytes PictureFile(const BenchPicture &picture);
