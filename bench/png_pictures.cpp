/*
 * Generates repeatable test pictures and encodes them as PNG files. The content picks one of two
 * generators, each drawing from its own fixed-seed random stream, and both give tightly packed RGB
 * bytes. PictureFile rearranges those bytes into the sample layout of the wanted form, then lets
 * WriteWithLibpng fetch rows through a callback. Adding, dropping or reordering a random draw
 * changes what is drawn after it, so figures from before and after such a change describe
 * different pictures.
 */
#include "bench/png_pictures.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/libpng/libpng_reference.h"

namespace {

// `colour` is 0xRRGGBB. Nothing is bounds-checked: callers must keep x and y inside the picture.
void Put(Bytes &rgb, int32_t width, int32_t x, int32_t y, uint32_t colour) {
  uint8_t *p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
  p[0] = static_cast<uint8_t>(colour >> 16);
  p[1] = static_cast<uint8_t>(colour >> 8);
  p[2] = static_cast<uint8_t>(colour);
}

Bytes Screenshot(int32_t width, int32_t height) {
  std::mt19937 random(17);
  Bytes rgb(size_t(width) * size_t(height) * 3, 0xF0);
  // Panels of flat colour with one-pixel borders, and text-like marks in rows inside them.
  for (int32_t top = 0; top < height; top += 180 + int32_t(random() % 120)) {
    // Panels may overlap, the later one painting over the earlier: a panel can be 399 wide while
    // the next starts only 240 further on.
    for (int32_t left = 0; left < width; left += 240 + int32_t(random() % 300)) {
      const int32_t panelW = std::min<int32_t>(200 + int32_t(random() % 200), width - left);
      const int32_t panelH = std::min<int32_t>(150 + int32_t(random() % 100), height - top);
      const uint32_t fill = 0xC0C0C0 | (random() & 0x3F3F3F);
      // Each fill channel is 0xC0 to 0xFF, so this mask leaves 0x40 or 0x60: a border is always
      // darker than its panel.
      const uint32_t border = fill & 0x606060;
      for (int32_t y = top; y < top + panelH; ++y)
        for (int32_t x = left; x < left + panelW; ++x) {
          const bool edge =
              y == top || y == top + panelH - 1 || x == left || x == left + panelW - 1;
          Put(rgb, width, x, y, edge ? border : fill);
        }
      for (int32_t line = top + 8; line + 12 < top + panelH; line += 18)
        for (int32_t x = left + 6; x < left + panelW - 6; ++x) {
          // The skip is not checked against the loop's bound: from the last column, left + panelW
          // - 7, it lands on left + panelW - 3, still inside the border.
          if (random() % 7 == 0)
            x += 4; // a gap between words
          for (int32_t y = line; y < line + 11; ++y)
            if (random() % 3 == 0)
              Put(rgb, width, x, y, 0x202020 | (random() & 0x0F0F0F));
        }
    }
  }
  // One noisy area: a photo on the page.
  for (int32_t y = height / 3; y < height / 3 + height / 5; ++y)
    for (int32_t x = width / 2; x < width / 2 + width / 5; ++x)
      Put(rgb, width, x, y, random() & 0xFFFFFF);
  return rgb;
}

Bytes Photo(int32_t width, int32_t height) {
  std::mt19937 random(29);
  Bytes rgb(size_t(width) * size_t(height) * 3);
  uint8_t *p = rgb.data();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double shade = 128 + 60 * std::sin(x * (0.004 + 0.002 * c) + y * 0.003) +
                             50 * std::cos(y * (0.005 - 0.001 * c) - x * 0.001);
        // The waves span 18 to 238 and the noise adds -6 to 6, so values stay within 12 to 244;
        // the clamp matters only if those amplitudes grow.
        const int value = int(shade) + int(random() % 13) - 6;
        *p++ = static_cast<uint8_t>(std::clamp(value, 0, 255));
      }
  return rgb;
}

} // namespace

Bytes PicturePixels(const BenchPicture &picture) {
  return picture.content == PictureContent::kScreenshot ? Screenshot(picture.width, picture.height)
                                                        : Photo(picture.width, picture.height);
}

Bytes PictureFile(const BenchPicture &picture) {
  const Bytes rgb = PicturePixels(picture);
  const size_t pixels = size_t(picture.width) * size_t(picture.height);
  int colorType = PNG_COLOR_TYPE_RGB;
  int channels = 3;
  Bytes samples = rgb;
  std::vector<png_color> palette;
  if (picture.form == PictureForm::kRgba) {
    colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    channels = 4;
    samples.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
      std::copy_n(rgb.data() + 3 * i, 3, samples.data() + 4 * i);
      // Opaque but for a soft shadow along the left edge.
      const size_t x = i % size_t(picture.width);
      // Alpha climbs 0, 4, 8 up to 252 at column 63, then is 255.
      samples[4 * i + 3] = static_cast<uint8_t>(x < 64 ? x * 4 : 255);
    }
  } else if (picture.form == PictureForm::kRgb16) {
    // 16-bit samples: the picture's bytes high, a scanner's finer levels low.
    channels = 6;
    // Three samples of two bytes each, high byte first as PNG stores them; `channels` therefore
    // counts bytes per pixel here, for rowBytes below.
    samples.resize(pixels * 6);
    std::mt19937 random(31);
    for (size_t i = 0; i < pixels * 3; ++i) {
      samples[2 * i] = rgb[i];
      samples[2 * i + 1] = static_cast<uint8_t>(random());
    }
  } else if (picture.form == PictureForm::kPalette) {
    colorType = PNG_COLOR_TYPE_PALETTE;
    channels = 1;
    samples.resize(pixels);
    // The index packs three bits of red, three of green and two of blue: 0xF0F0F0 gives 0xE0 |
    // 0x1C | 0x03 = 255.
    for (size_t i = 0; i < pixels; ++i)
      samples[i] = static_cast<uint8_t>((rgb[3 * i] & 0xE0) | (rgb[3 * i + 1] & 0xE0) >> 3 |
                                        rgb[3 * i + 2] >> 6);
    // Undoes that packing with the low bits zero, so entry 255 is 0xE0E0C0. All 256 entries exist,
    // so every index is valid.
    for (int i = 0; i < 256; ++i)
      palette.push_back(png_color{static_cast<png_byte>(i & 0xE0),
                                  static_cast<png_byte>((i << 3) & 0xE0),
                                  static_cast<png_byte>((i << 6) & 0xC0)});
  }
  LibpngWriting writing{uint32_t(picture.width), uint32_t(picture.height),
                        picture.form == PictureForm::kRgb16 ? 16 : 8, colorType};
  writing.interlaced = picture.form == PictureForm::kRgbInterlaced;
  writing.filters = picture.filters;
  writing.level = picture.level;
  writing.palette = palette;
  const size_t rowBytes = size_t(picture.width) * size_t(channels);
  // Rows are found by y alone, so they can be asked for in any order or repeatedly; the pointers
  // lead into `samples`, which must outlive the call.
  return WriteWithLibpng(writing, [&](uint32_t y) { return samples.data() + y * rowBytes; });
}
