/*
 * Builds JPEG test files in memory with libjpeg and can alter the size one declares. WriteJpeg
 * sets up a compressor from a JpegKind, feeds it a synthetic picture row by row and returns the
 * finished bytes. DeclareFrameSize then works on such bytes in place, rewriting the frame header's
 * dimensions and leaving the coded picture data as it was.
 */
#include "tests/codecs/jpeg_files.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A smooth gradient crossed by finer lines, different in each channel.
uint8_t Sample(uint32_t x, uint32_t y, int channel) {
  // Sums past 255 wrap in the cast. At x 8, y 4, channel 0, the gradient gives 44 / 4 = 11 and 16
  // / 3 = 5 falls on a line, so the sample is 51.
  const uint32_t c = static_cast<uint32_t>(channel);
  const uint32_t smooth = (x * (3 + c) + y * (5 - c)) / 4;
  const uint32_t lines = ((x + 2 * y) / (3 + c)) % 5 == 0 ? 40 : 0;
  return static_cast<uint8_t>(smooth + lines);
}

int Components(J_COLOR_SPACE space) {
  return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
}

} // namespace

std::vector<uint8_t> WriteJpeg(const JpegKind &kind) {
  jpeg_compress_struct jpeg;
  jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &out, &size);
  jpeg.image_width = kind.width;
  jpeg.image_height = kind.height;
  const int components = Components(kind.colorSpace);
  jpeg.input_components = components;
  jpeg.in_color_space = kind.colorSpace == JCS_YCbCr ? JCS_RGB : kind.colorSpace;
  // Defaults depend on the input colour space, so that is set first; the settings below override
  // them and must follow.
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, kind.quality, TRUE);
  if (!kind.subsampled) {
    for (int i = 0; i < jpeg.num_components; ++i)
      jpeg.comp_info[i].h_samp_factor = jpeg.comp_info[i].v_samp_factor = 1;
  }
  std::vector<jpeg_scan_info> scans;
  // Each scan names component 0 alone, so this path needs a single-component (grayscale) kind.
  if (kind.singleCoefficientScans > 0) {
    // The DC coefficient, then one AC coefficient a scan.
    for (int k = 0; k < kind.singleCoefficientScans && k < 64; ++k)
      scans.push_back({1, {0, 0, 0, 0}, k, k, 0, 0});
    // libjpeg keeps this pointer rather than a copy, so the vector must outlive compression.
    jpeg.scan_info = scans.data();
    jpeg.num_scans = static_cast<int>(scans.size());
  } else if (kind.progressive) {
    jpeg_simple_progression(&jpeg);
  }
  jpeg.arith_code = kind.arithmetic ? TRUE : FALSE;
  jpeg.write_JFIF_header = FALSE;
  jpeg_start_compress(&jpeg, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(kind.width) * static_cast<size_t>(components));
  while (jpeg.next_scanline < jpeg.image_height) {
    for (uint32_t x = 0; x < kind.width; ++x)
      for (int c = 0; c < components; ++c)
        row[x * static_cast<size_t>(components) + static_cast<size_t>(c)] =
            Sample(x, jpeg.next_scanline, c);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&jpeg, rows, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  std::vector<uint8_t> file(out, out + size);
  // jpeg_mem_dest allocated this buffer, and destroying the compressor doesn't release it.
  std::free(out);
  return file;
}

bool DeclareFrameSize(std::vector<uint8_t> &jpeg, uint16_t width, uint16_t height) {
  // Markers and their lengths up to the frame header (SOF0 to SOF15, not DHT, JPG or DAC).
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 9 > jpeg.size())
        return false;
      // Length, precision, then height and width.
      jpeg[at + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[at + 6] = static_cast<uint8_t>(height);
      jpeg[at + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[at + 8] = static_cast<uint8_t>(width);
      return true;
    }
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 67
    // leads to 71.
    at += 2 + length;
  }
  return false;
}
