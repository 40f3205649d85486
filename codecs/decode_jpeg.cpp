#include "codecs/decode_jpeg.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

// libjpeg's headers need size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "image/dib.h"

namespace {

// Every Huffman-coded block costs at least one bit: the shortest code of its DC coefficient in
// a sequential scan or a progression's first DC scan (ITU T.81, F.1.2 and G.1.2). A file whose
// coded data hold fewer bits than its blocks is a picture its bytes cannot hold.
constexpr uint64_t kLeastBitsPerBlock = 1;
// A progression may go over each block many times at almost no cost in bits (end-of-band runs),
// so the scans' visits of blocks are bounded too: libjpeg's own progressions visit each block
// about six times.
constexpr uint64_t kMostScanVisitsPerBlock = 32;

struct JpegContext {
  jpeg_error_mgr manager;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  // Set just before the jump back, so kept where the jump finds it.
  volatile DecodeFailure reason = DecodeFailure::kCorrupt;
  uint64_t blocks = 0; // of the whole frame
  uint64_t visits = 0; // blocks of the scans begun so far
  int scansCounted = 0;
};

JpegContext &ContextOf(j_common_ptr jpeg) {
  return *reinterpret_cast<JpegContext *>(jpeg->err);
}

[[noreturn]] void Fail(j_common_ptr jpeg, DecodeFailure reason) {
  ContextOf(jpeg).reason = reason;
  std::longjmp(ContextOf(jpeg).jump, 1);
}

[[noreturn]] void JpegError(j_common_ptr jpeg) {
  Fail(jpeg, jpeg->err->msg_code == JERR_OUT_OF_MEMORY ? DecodeFailure::kNoMemory
                                                       : DecodeFailure::kCorrupt);
}

void JpegSilent(j_common_ptr) {}

// A damaged stream only warns, and the decoder fills in what is missing; a damaged copy is
// refused instead. The source warns of a premature end before the scan that misses the data.
void JpegWarningFails(j_common_ptr jpeg, int level) {
  if (level < 0)
    Fail(jpeg, jpeg->err->msg_code == JWRN_JPEG_EOF ? DecodeFailure::kTruncated
                                                    : DecodeFailure::kCorrupt);
}

uint64_t ComponentBlocks(const jpeg_component_info &component) {
  return uint64_t{component.width_in_blocks} * component.height_in_blocks;
}

// Called before each piece of input is taken in; counts the blocks of each scan as it begins.
void CountScanVisits(j_common_ptr common) {
  auto *jpeg = reinterpret_cast<j_decompress_ptr>(common);
  JpegContext &context = ContextOf(common);
  if (jpeg->input_scan_number <= context.scansCounted)
    return;
  context.scansCounted = jpeg->input_scan_number;
  for (int i = 0; i < jpeg->comps_in_scan; ++i)
    context.visits += ComponentBlocks(*jpeg->cur_comp_info[i]);
  if (context.visits > kMostScanVisitsPerBlock * context.blocks)
    Fail(common, DecodeFailure::kTooLarge);
}

// What the headers declare, checked before anything of the picture's size is made.
void CheckHeader(jpeg_decompress_struct &jpeg, JpegContext &context) {
  auto *common = reinterpret_cast<j_common_ptr>(&jpeg);
  // Arithmetic coding (ITU T.81 SOF9 to SOF15) spends far less than a bit on a flat block, so a
  // few bytes can declare any size; no major browser decodes it either.
  if (jpeg.arith_code || jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK)
    Fail(common, DecodeFailure::kUnsupported);
  for (int i = 0; i < jpeg.num_components; ++i)
    context.blocks += ComponentBlocks(jpeg.comp_info[i]);
  // The header reader stops after the first scan's header: the coded data follow. Too few of
  // them is a cut file when the end of image is missing too.
  const size_t codedBytes = jpeg.src->bytes_in_buffer;
  if (uint64_t{codedBytes} * 8 < context.blocks * kLeastBitsPerBlock) {
    const uint8_t *end = jpeg.src->next_input_byte + codedBytes;
    const bool ends = codedBytes >= 2 && end[-2] == 0xFF && end[-1] == JPEG_EOI;
    Fail(common, ends ? DecodeFailure::kTooLarge : DecodeFailure::kTruncated);
  }
  if (DibBlockBytes(static_cast<int32_t>(jpeg.image_width),
                    static_cast<int32_t>(jpeg.image_height)) > INT32_MAX)
    Fail(common, DecodeFailure::kTooLarge);
}

} // namespace

HGLOBAL DecodeJpegToDib(const uint8_t *data, size_t size, DecodeFailure *failure, HGLOBAL *alpha) {
  if (alpha != nullptr)
    *alpha = nullptr;
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) {
    if (failure != nullptr)
      *failure = DecodeFailure::kNotThisFormat;
    return nullptr;
  }
  jpeg_decompress_struct jpeg;
  JpegContext context;
  jpeg.err = jpeg_std_error(&context.manager);
  context.manager.error_exit = JpegError;
  context.manager.output_message = JpegSilent;
  context.manager.emit_message = JpegWarningFails;
  context.progress.progress_monitor = CountScanVisits;
  // Changed after the jump point, so kept where a jump back finds them.
  HGLOBAL volatile block = nullptr;
  uint8_t *volatile pixels = nullptr;
  if (setjmp(context.jump)) {
    if (pixels != nullptr)
      GlobalUnlock(block);
    if (block != nullptr)
      GlobalFree(block);
    jpeg_destroy_decompress(&jpeg);
    if (failure != nullptr)
      *failure = context.reason;
    return nullptr;
  }
  jpeg_create_decompress(&jpeg);
  jpeg.progress = &context.progress;
  jpeg_mem_src(&jpeg, data, static_cast<unsigned long>(size));
  jpeg_read_header(&jpeg, TRUE);
  CheckHeader(jpeg, context);
  jpeg.out_color_space = JCS_EXT_BGR;
  // The decoder's own buffers, bounded by the picture: a progressive file keeps two bytes of every
  // colour sample until its last scan (six bytes a pixel at most), a few rows of buffers beside.
  jpeg.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(
      uint64_t{jpeg.image_width} * jpeg.image_height * 8 + (uint64_t{64} << 20), LONG_MAX));
  // The block is made before the decoder's own buffers, which a size no block holds never needs.
  block =
      AllocateDib(static_cast<int32_t>(jpeg.image_width), static_cast<int32_t>(jpeg.image_height));
  if (block == nullptr)
    Fail(reinterpret_cast<j_common_ptr>(&jpeg), DecodeFailure::kNoMemory);
  jpeg_start_decompress(&jpeg);
  if (jpeg.output_width != jpeg.image_width || jpeg.output_height != jpeg.image_height ||
      jpeg.output_components != 3)
    Fail(reinterpret_cast<j_common_ptr>(&jpeg), DecodeFailure::kUnsupported);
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
  if (failure != nullptr)
    *failure = DecodeFailure::kNone;
  return block;
}
