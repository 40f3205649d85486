/*
 * Builds a whole image file in memory from a top-down RGB picture, as BMP or as PNG. The BMP path
 * works out the file size first, then fills header fields and pixel rows by offset into a zeroed
 * buffer. The PNG path hands rows to libpng, which sends its output through a callback to a
 * growing buffer.
 */
#include "encode_image.h"

#include <png.h>
#include <zlib.h>

namespace {

// Low byte first, as BMP stores numbers: 54 in four bytes becomes 36 00 00 00 in hex.
void PutLittle(Bytes &out, size_t at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendPngBytes(png_structp png, png_bytep data, png_size_t count) {
  Bytes *out = static_cast<Bytes *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

// Memory needs no flush, but a null callback would make libpng fall back to its stdio flush, which
// takes the buffer pointer for a FILE.
void FlushNothing(png_structp) {}

} // namespace

Bytes EncodeBmp(const RgbPixels &image) {
  size_t width = static_cast<size_t>(image.width);
  size_t height = static_cast<size_t>(image.height);
  // BMP rows are padded to a multiple of four bytes: width 5 gives 15 bytes and a stride of 16,
  // width 4 stays at 12. The padding keeps the buffer's initial zeros.
  size_t stride = (width * 3 + 3) / 4 * 4;
  Bytes out(54 + stride * height, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLittle(out, 2, static_cast<uint32_t>(out.size()), 4);
  PutLittle(out, 10, 54, 4);
  PutLittle(out, 14, 40, 4);
  PutLittle(out, 18, static_cast<uint32_t>(image.width), 4);
  PutLittle(out, 22, static_cast<uint32_t>(image.height), 4);
  PutLittle(out, 26, 1, 2);
  PutLittle(out, 28, 24, 2);
  PutLittle(out, 34, static_cast<uint32_t>(stride * height), 4);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t *in = image.rgb.data() + y * width * 3;
    // Bottom-up order: with height 3, input row 0 lands in file row 2. The loop below also swaps
    // red and blue, since BMP stores blue first.
    uint8_t *row = out.data() + 54 + (height - 1 - y) * stride;
    for (size_t x = 0; x < width; ++x, in += 3, row += 3) {
      row[0] = in[2];
      row[1] = in[1];
      row[2] = in[0];
    }
  }
  return out;
}

Bytes EncodePng(const RgbPixels &image) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr)
    return out;
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports a failure by jumping back here, so an error in a
  // later call ends in this branch and returns an empty buffer.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return Bytes{};
  }
  out.reserve(image.rgb.size() / 2);
  png_set_write_fn(png, &out, AppendPngBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // One cheap filter and zlib's fastest level: a few times faster than the defaults, for files
  // about a fifth larger.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_write_info(png, info);
  size_t stride = static_cast<size_t>(image.width) * 3;
  for (int32_t y = 0; y < image.height; ++y)
    png_write_row(png, image.rgb.data() + static_cast<size_t>(y) * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
