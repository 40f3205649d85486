#include "x11/decode_png.h"

#include <png.h>

#include <cstring>

#include "image/dib.h"

namespace {

// No deflate stream expands by more than this: its longest match, 258 bytes, costs two bits at
// least. A file shorter than its pixels' deflated size at that rate cannot hold them.
constexpr uint64_t kMostDeflateRatio = 1032;

struct PngSource {
  const uint8_t *data;
  size_t size;
  size_t at;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
  PngSource *source = static_cast<PngSource *>(png_get_io_ptr(png));
  if (source->size - source->at < count)
    png_error(png, "cut short");
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
}

// A damaged file is the copy's fault and is reported as such: libpng's own words stay unsaid.
[[noreturn]] void QuietPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void QuietPngWarning(png_structp, png_const_charp) {}

} // namespace

HGLOBAL DecodePngToDib(const uint8_t *data, size_t size) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
    return nullptr;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietPngError, QuietPngWarning);
  if (png == nullptr)
    return nullptr;
  png_infop info = png_create_info_struct(png);
  PngSource source{data, size, 0};
  // Changed after the jump point, so kept where a jump back finds them.
  HGLOBAL volatile block = nullptr;
  uint8_t *volatile pixels = nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (pixels != nullptr)
      GlobalUnlock(block);
    if (block != nullptr)
      GlobalFree(block);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return nullptr;
  }
  png_set_read_fn(png, &source, ReadPngBytes);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  uint64_t fileRowBytes =
      (uint64_t{width} * png_get_channels(png, info) * png_get_bit_depth(png, info) + 7) / 8;
  if ((fileRowBytes + 1) * height / kMostDeflateRatio > size)
    png_error(png, "more pixels than the file can hold");
  if (width > INT32_MAX || height > INT32_MAX)
    png_error(png, "too large");

  // The stored colour values as they are: no gamma or background work, alpha simply left out.
  int colorType = png_get_color_type(png, info);
  png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  png_set_strip_alpha(png);
  png_set_bgr(png);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 3)
    png_error(png, "unexpected row layout");

  block = AllocateDib(static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (block == nullptr)
    png_error(png, "no memory");
  pixels = DibPixels(GlobalLock(block));
  const size_t stride = static_cast<size_t>(DibStride(static_cast<int32_t>(width)));
  // The file's rows run top-down, the block's bottom-up. Each interlace pass adds its pixels to
  // the rows the passes before it filled.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(png, pixels + (height - 1 - y) * stride, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  GlobalUnlock(block);
  return block;
}
