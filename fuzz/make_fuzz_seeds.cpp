// Writes the decoders' fuzz seeds: small valid files of every kind each decoder reads, made by
// libpng, libjpeg and the tests' BMP writer, into DIR/png, DIR/bmp and DIR/jpeg.
// Usage: make_fuzz_seeds DIR (the three folders must exist).
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/codecs/bmp_files.h"
#include "tests/codecs/jpeg_files.h"
#include "tests/codecs/png_files.h"

namespace {

// True only when the whole file reached the disk as far as the C library can tell. "wb" empties a
// file left by an earlier run, and a missing folder shows up here as a failed open, since nothing
// creates it.
bool Write(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the condition, so the file is closed after a short write too. Its result
  // counts because buffered bytes may be flushed, and fail, only here.
  return std::fclose(file) == 0 && written;
}

// Rows of `bitCount` bits a pixel, padded to 4 bytes, of a pattern that uses every index or
// channel value the depth has.
std::vector<uint8_t> PatternRows(int32_t width, int32_t height, int bitCount) {
  // Rounds the row's bits up to whole 32-bit words, then counts bytes: 13 pixels of 24 bits are
  // 312 bits, (312 + 31) / 32 = 10 words, so 40 bytes, of which 39 hold pixels.
  const size_t stride = (static_cast<size_t>(width) * static_cast<size_t>(bitCount) + 31) / 32 * 4;
  std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
  // The pattern runs over the padding bytes as well. The cast keeps the low 8 bits, and the row
  // term shifts each row against the one before: with a stride of 4, row 1 starts with 4 * 37 + 11
  // = 159.
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = static_cast<uint8_t>(i * 37 + i / stride * 11);
  return rows;
}

// Entry i is i times one constant, so entries never repeat and entry 0 is zero. Bytes carry into
// each other in longer palettes: the low byte grows by 5 and overflows at entry 52 (260).
std::vector<uint32_t> Palette(int entries) {
  std::vector<uint32_t> palette;
  for (int i = 0; i < entries; ++i)
    palette.push_back(static_cast<uint32_t>(i) * 0x010305u);
  return palette;
}

// Run-length data of `rows` rows: encoded runs, an absolute run, a delta, ends of line, the end.
std::vector<uint8_t> Runs(bool four, int rows) {
  std::vector<uint8_t> data;
  for (int y = 0; y < rows; ++y) {
    // In 4-bit data one byte holds two indices, so 0x12 alternates pixels 1 and 2. The 8-bit index
    // grows by 5 a row, reaching 30 in row 6, inside the 64 entries its seed declares.
    const uint8_t index = four ? 0x12 : static_cast<uint8_t>(y * 5);
    // With 8 bits this is a run of 5, three literal pixels (1, 2, 3 and a pad byte), a skip of 2
    // and a run of 4: 14 pixels. With 4 bits the three literals fit in bytes 1 and 2, so "3, 0"
    // becomes a run of its own, giving 17. Both fit the seeds' width of 20.
    const std::vector<uint8_t> row = {5, index, 0, 3, 1, 2, 3, 0, 0, 2, 2, 0, 4, index, 0, 0};
    data.insert(data.end(), row.begin(), row.end());
  }
  // The pair 0, 1 ends the bitmap; it follows the last row's own end-of-line pair.
  data.push_back(0);
  data.push_back(1);
  return data;
}

std::vector<std::pair<std::string, BmpFileParts>> BmpSeeds() {
  // An odd width leaves 1-bit and 4-bit rows ending inside a byte and 24-bit rows needing padding.
  // Top-down seeds negate h only in the header; PatternRows must get it positive, as it casts the
  // height to size_t.
  const int32_t w = 13, h = 7;
  const std::vector<uint32_t> rgb565 = {0xF800, 0x07E0, 0x001F};
  const std::vector<uint32_t> rgba8888 = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  return {
      {"1-bit",
       {.width = w,
        .height = h,
        .bitCount = 1,
        .palette = Palette(2),
        .pixels = PatternRows(w, h, 1)}},
      {"4-bit",
       {.width = w,
        .height = h,
        .bitCount = 4,
        .palette = Palette(16),
        .pixels = PatternRows(w, h, 4)}},
      {"8-bit",
       {.width = w,
        .height = h,
        .bitCount = 8,
        .palette = Palette(256),
        .pixels = PatternRows(w, h, 8)}},
      {"8-bit-top-down",
       {.width = w,
        .height = -h,
        .bitCount = 8,
        .palette = Palette(40),
        .colorsUsed = 40,
        .pixels = PatternRows(w, h, 8)}},
      {"16-bit-555", {.width = w, .height = h, .bitCount = 16, .pixels = PatternRows(w, h, 16)}},
      {"16-bit-565",
       {.width = w,
        .height = h,
        .bitCount = 16,
        .compression = 3,
        .masks = rgb565,
        .pixels = PatternRows(w, h, 16)}},
      {"24-bit", {.width = w, .height = h, .bitCount = 24, .pixels = PatternRows(w, h, 24)}},
      {"24-bit-top-down",
       {.width = w, .height = -h, .bitCount = 24, .pixels = PatternRows(w, h, 24)}},
      {"32-bit", {.width = w, .height = h, .bitCount = 32, .pixels = PatternRows(w, h, 32)}},
      {"32-bit-v4-bitfields",
       {.headerSize = 108,
        .width = w,
        .height = h,
        .bitCount = 32,
        .compression = 3,
        .masks = {0x3FF00000, 0xFFC00, 0x3FF, 0},
        .pixels = PatternRows(w, h, 32)}},
      {"32-bit-v5-alpha",
       {.headerSize = 124,
        .width = w,
        .height = h,
        .bitCount = 32,
        .compression = 3,
        .masks = rgba8888,
        .pixels = PatternRows(w, h, 32)}},
      {"core-8-bit",
       {.headerSize = 12,
        .width = w,
        .height = h,
        .bitCount = 8,
        .palette = Palette(256),
        .pixels = PatternRows(w, h, 8)}},
      {"core-24-bit",
       {.headerSize = 12,
        .width = w,
        .height = h,
        .bitCount = 24,
        .pixels = PatternRows(w, h, 24)}},
      {"rle8",
       {.width = 20,
        .height = h,
        .bitCount = 8,
        .compression = 1,
        .palette = Palette(64),
        .colorsUsed = 64,
        .pixels = Runs(false, h)}},
      {"rle4",
       {.width = 20,
        .height = h,
        .bitCount = 4,
        .compression = 2,
        .palette = Palette(16),
        .pixels = Runs(true, h)}},
  };
}

// These initializers are positional, so reordering PngKind's fields would silently change the
// seeds. They start with PNG's colour type (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA),
// the bit depth, width and height.
std::vector<std::pair<std::string, PngKind>> PngSeeds() {
  return {
      {"palette-8", {3, 8, 13, 7, false, PNG_ALL_FILTERS, false}},
      {"palette-2-trns", {3, 2, 13, 7, false, PNG_ALL_FILTERS, true}},
      {"grey-1", {0, 1, 13, 7, false, PNG_ALL_FILTERS, false}},
      {"grey-8", {0, 8, 13, 7, false, PNG_ALL_FILTERS, false}},
      {"grey-16-trns", {0, 16, 13, 7, false, PNG_ALL_FILTERS, true}},
      {"grey-alpha-8", {4, 8, 13, 7, false, PNG_ALL_FILTERS, false}},
      {"grey-alpha-16", {4, 16, 13, 7, false, PNG_ALL_FILTERS, false}},
      {"rgb-8", {2, 8, 13, 7, false, PNG_ALL_FILTERS, false}},
      {"rgb-16", {2, 16, 13, 7, false, PNG_ALL_FILTERS, false}},
      {"rgba-8", {6, 8, 13, 7, false, PNG_ALL_FILTERS, false}},
      {"rgba-16", {6, 16, 13, 7, false, PNG_ALL_FILTERS, false}},
      {"rgb-8-interlaced", {2, 8, 13, 7, true, PNG_ALL_FILTERS, false}},
      {"palette-4-interlaced", {3, 4, 13, 7, true, PNG_ALL_FILTERS, false}},
      {"rgba-8-split-idat", {6, 8, 13, 7, false, PNG_ALL_FILTERS, false, 40}},
  };
}

// 13 by 7 is no multiple of the 8-pixel JPEG block, so those files end in partly filled blocks;
// the 16 by 16 seed has whole ones.
std::vector<std::pair<std::string, JpegKind>> JpegSeeds() {
  return {
      {"baseline", {.width = 13, .height = 7}},
      {"baseline-full-chroma", {.width = 13, .height = 7, .subsampled = false}},
      {"grey", {.width = 13, .height = 7, .colorSpace = JCS_GRAYSCALE}},
      {"progressive", {.width = 13, .height = 7, .progressive = true}},
      {"progressive-grey",
       {.width = 13, .height = 7, .colorSpace = JCS_GRAYSCALE, .progressive = true}},
      {"single-coefficient-scans",
       {.width = 16, .height = 16, .colorSpace = JCS_GRAYSCALE, .singleCoefficientScans = 12}},
      {"cmyk", {.width = 13, .height = 7, .colorSpace = JCS_CMYK}},
      {"arithmetic-progressive",
       {.width = 13, .height = 7, .progressive = true, .arithmetic = true}},
  };
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  // Write stands left of && so that it runs even after an earlier failure; swapped, the first
  // failure would skip all later files.
  for (const auto &[name, parts] : BmpSeeds())
    ok = Write(dir + "/bmp/" + name + ".bmp", MakeBmp(parts)) && ok;
  // Each PNG gets its own number by its place in the list, so inserting an entry shifts the number
  // of those after it. A failed write does not, as the increment happens before Write runs.
  uint32_t seed = 1;
  for (const auto &[name, kind] : PngSeeds())
    ok = Write(dir + "/png/" + name + ".png", WritePngWithLibpng(kind, seed++)) && ok;
  for (const auto &[name, kind] : JpegSeeds())
    ok = Write(dir + "/jpeg/" + name + ".jpg", WriteJpeg(kind)) && ok;
  if (!ok)
    std::fprintf(stderr, "make_fuzz_seeds: could not write every seed into %s\n", dir.c_str());
  // 1 means some file is missing or incomplete, though the others are still there; 2 is kept for
  // wrong usage.
  return ok ? 0 : 1;
}
