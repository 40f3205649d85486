// Pictures for the PNG benchmarks, as PNG files made by libpng: screenshot-like ones (flat
// panels, thin lines, rows of text-like marks, one noisy area) and photo-like ones (smooth
// shading with sensor noise), in the kinds the clipboard carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

enum class PictureContent { kScreenshot, kPhoto };
enum class PictureForm { kRgb, kRgba, kPalette, kRgbInterlaced };

struct BenchPicture {
  std::string name;
  int32_t width;
  int32_t height;
  PictureContent content;
  PictureForm form;
  int level; // zlib level the file is written at
};

// Top-down rows of red, green, blue bytes.
Bytes PicturePixels(const BenchPicture &picture);

// The picture as a PNG file of its form, libpng's adaptive filters, at its zlib level.
Bytes PictureFile(const BenchPicture &picture);
