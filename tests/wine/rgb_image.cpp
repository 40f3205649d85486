/*
 * Builds, compares and stores 24-bit test pictures. Callers count rows from the top while the
 * bytes lie bottom row first; Offset makes that conversion for pixel reads, writes and comparisons
 * alike. The two pattern makers start from MakeImage, overwrite every pixel from arithmetic on its
 * position, and mix in noise whose state is local to the call, so equal arguments give equal
 * pictures. The BMP reader and writer move the rows as one piece, since the file uses the same
 * layout.
 */
#include "tests/wine/rgb_image.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "image/dib.h"

RgbImage MakeImage(int32_t width, int32_t height, Rgb fill) {
  RgbImage image;
  image.width = width;
  image.height = height;
  // Zeroing first gives the padding bytes at the end of a row a fixed value, as SetPixel writes
  // only the three colour bytes.
  image.rows.assign(static_cast<size_t>(DibStride(width)) * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      SetPixel(image, x, y, fill);
    }
  }
  return image;
}

// With height 2, pixel (1, 0) is in the upper row, which is stored second: its offset is (2 - 1 -
// 0) * DibStride(width) + 3. Nothing checks the range, so x and y must lie inside the image.
static size_t Offset(const RgbImage &image, int32_t x, int32_t y) {
  return static_cast<size_t>(image.height - 1 - y) * DibStride(image.width) + 3 * x;
}

Rgb PixelAt(const RgbImage &image, int32_t x, int32_t y) {
  const uint8_t *p = &image.rows[Offset(image, x, y)];
  return Rgb{p[2], p[1], p[0]};
}

void SetPixel(RgbImage &image, int32_t x, int32_t y, Rgb colour) {
  uint8_t *p = &image.rows[Offset(image, x, y)];
  p[0] = colour.blue;
  p[1] = colour.green;
  p[2] = colour.red;
}

// xorshift32: the same noise on every platform.
static uint32_t NextNoise(uint32_t *state) {
  uint32_t x = *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return x;
}

RgbImage PatternImage(int32_t width, int32_t height, uint32_t seed) {
  RgbImage image = MakeImage(width, height, Rgb{0, 0, 0});
  uint32_t noise = 0x9E3779B9u ^ seed;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      Rgb c;
      // The ramp reaches 255 exactly in the last column: for width 5 the reds are 0, 63, 127, 191
      // and 255. A width of 1 divides by 1 instead of 0; the green ramp does the same with the
      // height.
      c.red = static_cast<uint8_t>(255 * x / (width > 1 ? width - 1 : 1));
      c.green = static_cast<uint8_t>(255 * y / (height > 1 ? height - 1 : 1));
      c.blue = static_cast<uint8_t>((x * 7 + y * 13 + seed * 31) & 0xFF);
      if (((x / 8) + (y / 8)) % 5 == 0) { // hard-edged squares
        c = Rgb{static_cast<uint8_t>(255 - c.red), 30, 220};
      }
      if ((x + y) % 11 == 0) { // single-pixel diagonals with noise
        // The generator advances only on these diagonals, so the order of the loops is part of
        // what fixes the picture.
        c.green = static_cast<uint8_t>(NextNoise(&noise));
      }
      SetPixel(image, x, y, c);
    }
  }
  // The top-left pixel is white and the bottom-right one black, so a flip cannot pass unseen.
  SetPixel(image, 0, 0, Rgb{255, 255, 255});
  // Written last, so an image of a single pixel ends up black.
  SetPixel(image, width - 1, height - 1, Rgb{0, 0, 0});
  return image;
}

Rgb PaletteColour(int index, int colours) {
  if (colours == 2) {
    return index ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  }
  // Spread the entries over the cube so that neighbours differ in every channel.
  uint32_t v = static_cast<uint32_t>(index) * 2654435761u;
  // For 16 colours, index 1 gives red 0x9E and green 0x37 from the product's top bytes, and blue
  // 255 / 15 = 17. The division needs at least two colours.
  return Rgb{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
             static_cast<uint8_t>(index * 255 / (colours - 1))};
}

RgbImage PalettePatternImage(int32_t width, int32_t height, uint32_t seed, int colours) {
  RgbImage image = MakeImage(width, height, Rgb{0, 0, 0});
  uint32_t noise = 0x85EBCA6Bu ^ seed;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Cells are 3 pixels wide and 2 high, and each step down skips five entries: with 16
      // colours, (4, 3) gives 1 + 1 * 5 = 6.
      int index = ((x / 3) + (y / 2) * 5) % colours;
      if ((x * y) % 7 == 3) {
        index = static_cast<int>(NextNoise(&noise) % colours);
      }
      SetPixel(image, x, y, PaletteColour(index, colours));
    }
  }
  SetPixel(image, 0, 0, PaletteColour(colours - 1, colours));
  return image;
}

static std::string ColourText(Rgb c) {
  std::ostringstream out;
  out << "(r " << int(c.red) << ", g " << int(c.green) << ", b " << int(c.blue) << ")";
  return out.str();
}

std::string DescribeDifference(const RgbImage &actual, const RgbImage &expected) {
  std::ostringstream out;
  if (actual.width != expected.width || actual.height != expected.height) {
    out << "size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x"
        << expected.height;
    return out.str();
  }
  long differing = 0;
  int32_t firstX = 0, firstY = 0;
  for (int32_t y = 0; y < actual.height; ++y) {
    for (int32_t x = 0; x < actual.width; ++x) {
      size_t at = Offset(actual, x, y);
      // Three bytes are one pixel, which leaves the padding out. One offset serves both images
      // because their sizes were found equal above.
      if (std::memcmp(&actual.rows[at], &expected.rows[at], 3) != 0) {
        if (differing++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
  }
  if (differing == 0) {
    return "";
  }
  out << differing << " of " << static_cast<long>(actual.width) * actual.height
      << " pixels differ; first at column " << firstX << ", row " << firstY
      << " from the top: " << ColourText(PixelAt(actual, firstX, firstY)) << ", expected "
      << ColourText(PixelAt(expected, firstX, firstY));
  return out.str();
}

static uint32_t ReadLe(const uint8_t *p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | p[i];
  }
  return v;
}

static void WriteLe(std::vector<uint8_t> &out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
}

bool ReadBmpFile(const std::string &path, RgbImage *image) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    return false;
  }
  std::vector<uint8_t> data;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    data.insert(data.end(), buffer, buffer + n);
  }
  std::fclose(f);
  // 54 bytes are the 14-byte file header and the 40-byte information header, so the fixed field
  // offsets below are in range.
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') {
    return false;
  }
  uint32_t offset = ReadLe(&data[10], 4);
  int32_t width = static_cast<int32_t>(ReadLe(&data[18], 4));
  int32_t height = static_cast<int32_t>(ReadLe(&data[22], 4));
  if (ReadLe(&data[28], 2) != 24 || ReadLe(&data[30], 4) != 0 || width < 1 || height < 1) {
    return false;
  }
  size_t bytes = static_cast<size_t>(DibStride(width)) * height;
  // The pixels start where the file says, not necessarily at 54, and bytes after them are ignored.
  // The image is not touched until every check has passed.
  if (data.size() < offset + bytes) {
    return false;
  }
  image->width = width;
  image->height = height;
  image->rows.assign(data.begin() + offset, data.begin() + offset + bytes);
  return true;
}

bool WriteBmpFile(const std::string &path, const RgbImage &image) {
  std::vector<uint8_t> out;
  uint32_t pixelBytes = static_cast<uint32_t>(image.rows.size());
  out.push_back('B');
  out.push_back('M');
  WriteLe(out, 54 + pixelBytes, 4);
  WriteLe(out, 0, 4);
  WriteLe(out, 54, 4);
  WriteLe(out, 40, 4);
  WriteLe(out, static_cast<uint32_t>(image.width), 4);
  WriteLe(out, static_cast<uint32_t>(image.height), 4);
  WriteLe(out, 1, 2);
  WriteLe(out, 24, 2);
  WriteLe(out, 0, 4);
  WriteLe(out, pixelBytes, 4);
  WriteLe(out, 2835, 4);
  WriteLe(out, 2835, 4);
  WriteLe(out, 0, 4);
  WriteLe(out, 0, 4);
  out.insert(out.end(), image.rows.begin(), image.rows.end());
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) {
    return false;
  }
  bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first in the expression so that the file is closed even after a short write; its
  // result counts because buffered bytes may reach the disk only then.
  return std::fclose(f) == 0 && written;
}
