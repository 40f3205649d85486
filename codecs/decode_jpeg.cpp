#include "codecs/decode_jpeg.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "image/dib.h"

namespace {

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr jpeg) {
  std::longjmp(reinterpret_cast<JpegFailure *>(jpeg->err)->jump, 1);
}

void JpegSilent(j_common_ptr) {}

// A damaged stream only warns, and the decoder fills in what is missing; a damaged copy is
// refused instead.
void JpegWarningFails(j_common_ptr jpeg, int level) {
  if (level < 0)
    JpegFail(jpeg);
}

} // namespace

HGLOBAL DecodeJpegToDib(const uint8_t *data, size_t size) {
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
    return nullptr;
  jpeg_decompress_struct jpeg;
  JpegFailure failure;
  jpeg.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JpegFail;
  failure.manager.output_message = JpegSilent;
  failure.manager.emit_message = JpegWarningFails;
  // Changed after the jump point, so kept where a jump back finds them.
  HGLOBAL volatile block = nullptr;
  uint8_t *volatile pixels = nullptr;
  if (setjmp(failure.jump)) {
    if (pixels != nullptr)
      GlobalUnlock(block);
    if (block != nullptr)
      GlobalFree(block);
    jpeg_destroy_decompress(&jpeg);
    return nullptr;
  }
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, data, static_cast<unsigned long>(size));
  jpeg_read_header(&jpeg, TRUE);
  if (jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK ||
      jpeg.image_width > INT32_MAX || jpeg.image_height > INT32_MAX)
    JpegFail(reinterpret_cast<j_common_ptr>(&jpeg));
  jpeg.out_color_space = JCS_EXT_BGR;
  // The decoder's own buffers, bounded by the picture: a progressive file keeps two bytes of every
  // colour sample until its last scan (six bytes a pixel at most), a few rows of buffers beside.
  jpeg.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(
      uint64_t{jpeg.image_width} * jpeg.image_height * 8 + (uint64_t{64} << 20), LONG_MAX));
  // The block is made before the decoder's own buffers, which a size no block holds never needs.
  block =
      AllocateDib(static_cast<int32_t>(jpeg.image_width), static_cast<int32_t>(jpeg.image_height));
  if (block == nullptr)
    JpegFail(reinterpret_cast<j_common_ptr>(&jpeg));
  jpeg_start_decompress(&jpeg);
  if (jpeg.output_width != jpeg.image_width || jpeg.output_height != jpeg.image_height ||
      jpeg.output_components != 3)
    JpegFail(reinterpret_cast<j_common_ptr>(&jpeg));
  pixels = DibPixels(GlobalLock(block));
  const size_t stride = static_cast<size_t>(DibStride(static_cast<int32_t>(jpeg.output_width)));
  while (jpeg.output_scanline < jpeg.output_height) {
    // Top-down scan lines into the block's bottom-up rows.
    JSAMPROW row = pixels + (jpeg.output_height - 1 - jpeg.output_scanline) * stride;
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  GlobalUnlock(block);
  return block;
}
