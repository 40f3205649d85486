// JPEG files made by libjpeg for the decoder's tests and the fuzzers' seeds, in every coding the
// library writes, and the frame-size patch that turns a small one into a declared large one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

struct JpegKind {
  uint32_t width = 16;
  uint32_t height = 16;
  J_COLOR_SPACE colorSpace = JCS_YCbCr; // JCS_GRAYSCALE, JCS_YCbCr or JCS_CMYK
  bool progressive = false;             // libjpeg's own progression
  bool arithmetic = false;              // ITU T.81 arithmetic coding (SOF9, SOF10)
  bool subsampled = true;               // 2 x 2 chroma, as cameras write; else full-size planes
  int quality = 90;
  // A progression of this many scans of single coefficients and bits (0: none), far past any an
  // encoder chooses; grey pictures only.
  int singleCoefficientScans = 0;
};

// A file of a smooth pattern with some detail in it (row by row, nothing held but one row).
std::vector<uint8_t> WriteJpeg(const JpegKind &kind);

// The same file with its frame header declaring width x height: a few bytes that claim a large
// picture, its coded data those of the small one. True when a frame header was found.
bool DeclareFrameSize(std::vector<uint8_t> &jpeg, uint16_t width, uint16_t height);
