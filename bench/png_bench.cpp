// Times the Linux program's PNG decoder (DecodePngToDib) beside libpng and libspng decoding the
// same files into the same kind of block, on screenshot-like and photo-like pictures of the sizes
// the clipboard carries; each figure is the median of several runs, taken in turn. The peers use
// their fastest sound settings: every CRC and the zlib checksum kept, the rows converted to
// blue-green-red on the way (libpng's transforms; libspng's RGB output, its red and blue then
// swapped) and written bottom-up straight into the block. Every decoder's pixels are compared.
//
//   png_bench [RUNS] [NAME-PART]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <spng.h>

#include "bench/png_pictures.h"
#include "codecs/decode_png.h"
#include "codecs/encode_png.h"
#include "image/dib.h"
#include "image/resample_dib.h"
#include "tests/libpng/libpng_reference.h"

namespace {

// libpng reading into a block it allocates once it knows the size; the block is freed when
// libpng refuses the file.
HGLOBAL DecodeWithLibpng(const uint8_t *data, size_t size) {
  HGLOBAL block = nullptr;
  const bool read = ReadWithLibpng(
      data, size, LibpngReading::kBgr,
      [&](uint32_t width, uint32_t height, std::vector<png_bytep> &rows) {
        block = AllocateDib(int32_t(width), int32_t(height));
        if (block == nullptr)
          return false;
        uint8_t *pixels = DibPixels(GlobalLock(block));
        for (uint32_t y = 0; y < height; ++y)
          rows.push_back(pixels + size_t(height - 1 - y) * size_t(DibStride(int32_t(width))));
        return true;
      });
  if (block != nullptr)
    GlobalUnlock(block);
  if (!read && block != nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

// Rows of a picture's red-green-blue pixels into the block's bottom-up blue-green-red ones.
void StoreRgbRow(const uint8_t *rgb, int32_t width, uint8_t *bgr) {
  // The two rows must be separate memory: in place, the first store would overwrite the red that
  // the third one reads. Only width * 3 bytes are written, so padding stays as it was.
  for (int32_t x = 0; x < width; ++x, rgb += 3, bgr += 3) {
    bgr[0] = rgb[2];
    bgr[1] = rgb[1];
    bgr[2] = rgb[0];
  }
}

// Gives the same kind of block as DecodeWithLibpng, for the caller to free, or null on failure.
// The channel swap is part of the timed work, because the rows are asked for as RGB.
HGLOBAL DecodeWithLibspng(const uint8_t *data, size_t size) {
  spng_ctx *context = spng_ctx_new(0);
  spng_set_png_buffer(context, data, size);
  spng_ihdr header;
  HGLOBAL block = nullptr;
  // Interlaced pictures are decoded whole first: their rows come pass by pass.
  const int flags = SPNG_DECODE_PROGRESSIVE;
  // The header is read first because it gives the block's size. If either step fails, block is
  // still null and only the context has to be freed.
  if (spng_get_ihdr(context, &header) != 0 ||
      (block = AllocateDib(int32_t(header.width), int32_t(header.height))) == nullptr) {
    spng_ctx_free(context);
    return nullptr;
  }
  const int32_t width = int32_t(header.width);
  const int32_t height = int32_t(header.height);
  const size_t rowBytes = size_t(width) * 3;
  const size_t stride = size_t(DibStride(width));
  uint8_t *pixels = DibPixels(GlobalLock(block));
  int result = 0;
  if (header.interlace_method != 0) {
    std::vector<uint8_t> whole(rowBytes * size_t(height));
    result = spng_decode_image(context, whole.data(), whole.size(), SPNG_FMT_RGB8, 0);
    if (result == 0)
      for (int32_t y = 0; y < height; ++y)
        StoreRgbRow(whole.data() + size_t(y) * rowBytes, width,
                    pixels + size_t(height - 1 - y) * stride);
  } else if ((result = spng_decode_image(context, nullptr, 0, SPNG_FMT_RGB8, flags)) == 0) {
    // The progressive call above only prepares the context. Each spng_decode_row then gives the
    // next row, top first, into this one-row buffer.
    std::vector<uint8_t> row(rowBytes);
    for (int32_t y = 0; y < height && result == 0; ++y) {
      result = spng_decode_row(context, row.data(), rowBytes);
      // The last row arrives with SPNG_EOI instead of 0 and still carries pixels, so it is stored
      // too. With other codes the row is dropped and the loop ends.
      if (result == 0 || result == SPNG_EOI)
        StoreRgbRow(row.data(), width, pixels + size_t(height - 1 - y) * stride);
    }
    // Here 0 means that rows were still due when the loop ended, so it counts as a failure; only
    // SPNG_EOI becomes success.
    result = result == SPNG_EOI ? 0 : -1;
  }
  spng_ctx_free(context);
  GlobalUnlock(block);
  if (result != 0) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

// libpng writing a block's rows as 8-bit RGB at zlib level 1 with the one filter given.
Bytes EncodeWithLibpng(const uint8_t *rows, int32_t width, int32_t height, int filter) {
  LibpngWriting writing{png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB};
  writing.filters = filter;
  writing.level = 1;
  writing.bgr = true;
  const size_t stride = size_t(DibStride(width));
  return WriteWithLibpng(
      writing, [&](uint32_t y) { return rows + size_t(height - 1 - int32_t(y)) * stride; });
}

// Fixes the filter argument so that the signature fits Encoder::encode.
Bytes EncodeWithLibpngNone(const uint8_t *rows, int32_t width, int32_t height) {
  return EncodeWithLibpng(rows, width, height, PNG_FILTER_NONE);
}

// As above, but each byte is stored as its difference from the byte three before it, the same
// channel of the pixel to the left.
Bytes EncodeWithLibpngSub(const uint8_t *rows, int32_t width, int32_t height) {
  return EncodeWithLibpng(rows, width, height, PNG_FILTER_SUB);
}

// One column of the encoding table. The function takes the block's pixel rows, bottom row first,
// with width and height, and returns a whole PNG file.
struct Encoder {
  const char *name;
  Bytes (*encode)(const uint8_t *, int32_t, int32_t);
};

// The program's encoder, of an opaque result.
Bytes EncodeWithGlimvar(const uint8_t *rows, int32_t width, int32_t height) {
  return EncodePngFromDib(rows, width, height);
}

const Encoder kEncoders[] = {
    {"libpng none", EncodeWithLibpngNone},
    {"libpng sub", EncodeWithLibpngSub},
    {"glimvar", EncodeWithGlimvar},
};

// One contender: it takes a PNG file's bytes and returns a new block, or null if it fails. The
// caller frees the block.
struct Decoder {
  const char *name;
  HGLOBAL (*decode)(const uint8_t *, size_t);
};

// The order matters: main takes entry 0 as the pixel reference and as the ratio's divisor, and
// entry 2 as the ratio's numerator. Another entry would also need the loop bound, the times array
// and the printed columns changed.
const Decoder kDecoders[] = {
    {"libpng", DecodeWithLibpng},
    {"libspng", DecodeWithLibspng},
    {"glimvar", DecodePngToDib},
};

// Icons to 8000 x 6000, screenshots and photos, every filter type alone and libpng's own choice.
const BenchPicture kPictures[] = {
    {"64x64 icon RGBA", 64, 64, PictureContent::kScreenshot, PictureForm::kRgba, 6},
    {"256x256 photo RGBA", 256, 256, PictureContent::kPhoto, PictureForm::kRgba, 6},
    {"640x480 screenshot RGB", 640, 480, PictureContent::kScreenshot, PictureForm::kRgb, 6},
    {"1920x1080 photo RGB None", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgb, 1,
     PNG_FILTER_NONE},
    {"1920x1080 photo RGB Sub", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgb, 1,
     PNG_FILTER_SUB},
    {"1920x1080 photo RGB Up", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgb, 1,
     PNG_FILTER_UP},
    {"1920x1080 photo RGB Average", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgb, 1,
     PNG_FILTER_AVG},
    {"1920x1080 screenshot RGB", 1920, 1080, PictureContent::kScreenshot, PictureForm::kRgb, 1},
    {"1920x1080 screenshot RGBA", 1920, 1080, PictureContent::kScreenshot, PictureForm::kRgba, 1},
    {"1920x1080 screenshot RGB z6", 1920, 1080, PictureContent::kScreenshot, PictureForm::kRgb, 6},
    {"1920x1080 photo RGB", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgb, 1},
    {"1920x1080 photo palette", 1920, 1080, PictureContent::kPhoto, PictureForm::kPalette, 1},
    {"1920x1080 photo interlaced", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgbInterlaced,
     1},
    {"1920x1080 photo RGB Paeth", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgb, 1,
     PNG_FILTER_PAETH},
    {"1920x1080 photo RGBA Paeth", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgba, 1,
     PNG_FILTER_PAETH},
    {"1920x1080 screenshot RGB Paeth", 1920, 1080, PictureContent::kScreenshot, PictureForm::kRgb,
     1, PNG_FILTER_PAETH},
    {"1920x1080 photo RGB16 Paeth", 1920, 1080, PictureContent::kPhoto, PictureForm::kRgb16, 1,
     PNG_FILTER_PAETH},
    {"3840x2160 screenshot RGB", 3840, 2160, PictureContent::kScreenshot, PictureForm::kRgb, 1},
    {"3840x2160 photo RGB", 3840, 2160, PictureContent::kPhoto, PictureForm::kRgb, 1},
    {"3840x2160 photo RGBA", 3840, 2160, PictureContent::kPhoto, PictureForm::kRgba, 1},
    {"3840x2160 photo RGB Paeth", 3840, 2160, PictureContent::kPhoto, PictureForm::kRgb, 1,
     PNG_FILTER_PAETH},
    {"8000x6000 photo RGB", 8000, 6000, PictureContent::kPhoto, PictureForm::kRgb, 1},
};

// Uses the steady clock, so a change of the system time during a run cannot distort the figure.
double Milliseconds(const std::function<void()> &work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; an even
// count gives the upper middle one, index 2 of 4.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Copies the block from its first byte, header included, so comparing two copies also checks that
// the headers and sizes agree.
std::vector<uint8_t> BlockPixels(HGLOBAL block) {
  const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(block));
  std::vector<uint8_t> copy(bytes, bytes + GlobalSize(block));
  GlobalUnlock(block);
  return copy;
}

} // namespace

// Screenshot-like and photo-like results encoded by each encoder, each file read back by libpng
// and checked: 960 x 540 as a 50% press leaves a 1920 x 1080 picture (resampled), and results as
// large as the clipboard's pictures, where the encoder spreads over threads.
int BenchEncoders(int runs) {
  struct Result {
    int32_t sourceWidth, sourceHeight, width, height;
  };
  const Result results[] = {{1920, 1080, 960, 540},
                            {1920, 1080, 1920, 1080},
                            {4000, 3000, 4000, 3000},
                            {4000, 4000, 4000, 4000}};
  std::printf("\nPNG encoding of results, medians of %d runs (ms, file MB)\n", runs);
  for (const Result &size : results)
    for (PictureContent content : {PictureContent::kScreenshot, PictureContent::kPhoto}) {
      const BenchPicture picture{"",      size.sourceWidth,  size.sourceHeight,
                                 content, PictureForm::kRgb, 1};
      const Bytes file = PictureFile(picture);
      HGLOBAL source = DecodePngToDib(file.data(), file.size());
      HGLOBAL result =
          ResampleDib(source, size.sourceWidth, size.sourceHeight, size.width, size.height);
      const uint8_t *rows = DibPixels(GlobalLock(result));
      const std::vector<uint8_t> resultPixels = BlockPixels(result);
      std::printf("%4dx%-4d %-10s", size.width, size.height,
                  content == PictureContent::kScreenshot ? "screenshot" : "photo");
      double libpngSub = 0;
      double ours = 0;
      for (const Encoder &encoder : kEncoders) {
        std::vector<double> times;
        Bytes encoded;
        for (int run = 0; run < runs; ++run)
          times.push_back(
              Milliseconds([&] { encoded = encoder.encode(rows, size.width, size.height); }));
        HGLOBAL back = DecodeWithLibpng(encoded.data(), encoded.size());
        if (back == nullptr || BlockPixels(back) != resultPixels) {
          std::fprintf(stderr, "%s: libpng does not read back the pixels\n", encoder.name);
          return 1;
        }
        GlobalFree(back);
        if (std::strcmp(encoder.name, "libpng sub") == 0)
          libpngSub = Median(times);
        if (std::strcmp(encoder.name, "glimvar") == 0)
          ours = Median(times);
        std::printf("  %s %6.1f ms %5.2f MB", encoder.name, Median(times), encoded.size() / 1e6);
      }
      std::printf("  glimvar / libpng sub %.2f\n", ours / libpngSub);
      GlobalUnlock(result);
      GlobalFree(result);
      GlobalFree(source);
    }
  return 0;
}

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string only = argc > 2 ? argv[2] : "";
  std::printf("PNG decoding into a block, medians of %d runs (ms); ratio: glimvar / libpng\n",
              runs);
  std::printf("%-30s %8s %9s %9s %9s %7s\n", "picture", "file MB", "libpng", "libspng", "glimvar",
              "ratio");
  for (const BenchPicture &picture : kPictures) {
    if (picture.name.find(only) == std::string::npos || only == "encode")
      continue;
    const Bytes file = PictureFile(picture);
    std::vector<double> times[3];
    std::vector<uint8_t> first;
    for (int run = 0; run < runs; ++run)
      for (int d = 0; d < 3; ++d) {
        HGLOBAL block = nullptr;
        times[d].push_back(
            Milliseconds([&] { block = kDecoders[d].decode(file.data(), file.size()); }));
        if (block == nullptr) {
          std::fprintf(stderr, "%s failed on %s\n", kDecoders[d].name, picture.name.c_str());
          return 1;
        }
        if (run == 0) {
          std::vector<uint8_t> pixels = BlockPixels(block);
          // Row padding is undefined; the pictures' widths leave none.
          if (d == 0)
            first = pixels;
          else if (pixels != first) {
            std::fprintf(stderr, "%s differs from libpng on %s\n", kDecoders[d].name,
                         picture.name.c_str());
            return 1;
          }
        }
        GlobalFree(block);
      }
    const double libpng = Median(times[0]);
    const double ours = Median(times[2]);
    std::printf("%-30s %8.2f %9.2f %9.2f %9.2f %7.2f\n", picture.name.c_str(), file.size() / 1e6,
                libpng, Median(times[1]), ours, ours / libpng);
  }
  return BenchEncoders(runs);
}
