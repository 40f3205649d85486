#include "x11/encode_png.h"

#include <png.h>
#include <zlib.h>

#include "image/dib.h"

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t count) {
  std::vector<uint8_t> *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void FlushNothing(png_structp) {}

} // namespace

std::vector<uint8_t> EncodePng(const uint8_t *rows, int32_t width, int32_t height) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr)
    return out;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    // The output written so far is no file: the caller gets nothing.
    return std::vector<uint8_t>();
  }
  png_set_write_fn(png, &out, AppendPngBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // One cheap filter and zlib's fastest level: a few times faster than the defaults, for files
  // about a fifth larger.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_write_info(png, info);
  png_set_bgr(png);
  const size_t stride = static_cast<size_t>(DibStride(width));
  // The block's rows run bottom-up, a PNG's top-down.
  for (int32_t y = height - 1; y >= 0; --y)
    png_write_row(png, rows + static_cast<size_t>(y) * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
