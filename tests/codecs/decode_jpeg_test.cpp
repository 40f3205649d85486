// The JPEG decoder: every kind libjpeg writes decodes to libjpeg's own pixels, and a file whose
// bytes cannot hold the picture it declares (a decompression bomb), or that libjpeg warns about,
// is refused with its reason, before anything of the declared size is made.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/decode_failure.h"
#include "codecs/decode_jpeg.h"
#include "image/dib.h"
#include "standin/memory_control.h"
#include "tests/codecs/decode_outcome.h"
#include "tests/codecs/jpeg_files.h"
#include "tests/support/standin_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first row (from the top) where the block differs from libjpeg's own decoding of the file
// to blue, green, red; -1 when none does. Row by row, so no second picture is held.
int64_t FirstRowUnlikeLibjpeg(const Bytes &file, HGLOBAL block) {
  jpeg_decompress_struct jpeg;
  jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, file.data(), file.size());
  jpeg_read_header(&jpeg, TRUE);
  jpeg.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&jpeg);
  const size_t stride = static_cast<size_t>(DibStride(static_cast<int32_t>(jpeg.output_width)));
  const size_t used = size_t{jpeg.output_width} * 3;
  Bytes row(used);
  const uint8_t *pixels = DibPixels(GlobalLock(block));
  int64_t unlike = -1;
  while (jpeg.output_scanline < jpeg.output_height) {
    const size_t y = jpeg.output_scanline;
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&jpeg, rows, 1);
    const uint8_t *got = pixels + (jpeg.output_height - 1 - y) * stride;
    if (unlike < 0 && std::memcmp(got, row.data(), used) != 0)
      unlike = static_cast<int64_t>(y);
  }
  GlobalUnlock(block);
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  return unlike;
}

Decoded Decode(const Bytes &file) {
  return DecodeWith(DecodeJpegToDib, file);
}

class DecodeJpegTest : public StandinTest {};

struct KindCase {
  const char *name;
  JpegKind kind;
};

void ExpectDecodesAsLibjpeg(const KindCase &c) {
  SCOPED_TRACE(c.name);
  const Bytes file = WriteJpeg(c.kind);
  Decoded decoded = Decode(file);
  ASSERT_NE(decoded.colour, nullptr) << DecodeFailureName(decoded.failure);
  EXPECT_EQ(decoded.failure, DecodeFailure::kNone);
  EXPECT_EQ(decoded.alpha, nullptr);
  EXPECT_EQ(BlockHeaderField(decoded.colour, 4), static_cast<int32_t>(c.kind.width));
  EXPECT_EQ(BlockHeaderField(decoded.colour, 8), static_cast<int32_t>(c.kind.height));
  EXPECT_EQ(FirstRowUnlikeLibjpeg(file, decoded.colour), -1);
  GlobalFree(decoded.colour);
  EXPECT_EQ(StandinLiveBlockCount(), 0);
}

TEST_F(DecodeJpegTest, EveryHuffmanCodedKindDecodesToLibjpegsPixels) {
  const KindCase cases[] = {
      {"baseline colour, 2 x 2 chroma, 13 x 7", {.width = 13, .height = 7}},
      {"baseline colour, full chroma", {.width = 40, .height = 24, .subsampled = false}},
      {"baseline grey", {.width = 33, .height = 17, .colorSpace = JCS_GRAYSCALE}},
      {"progressive colour", {.width = 50, .height = 30, .progressive = true}},
      {"progressive grey",
       {.width = 17, .height = 40, .colorSpace = JCS_GRAYSCALE, .progressive = true}},
      {"a progression of 20 single-coefficient scans",
       {.width = 64, .height = 64, .colorSpace = JCS_GRAYSCALE, .singleCoefficientScans = 20}},
  };
  for (const KindCase &c : cases)
    ExpectDecodesAsLibjpeg(c);
}

TEST_F(DecodeJpegTest, ARealProgressivePhotoOfNearlyEightByMillionPixelsDecodes) {
  ExpectDecodesAsLibjpeg(
      {"progressive colour, 7999 x 5999", {.width = 7999, .height = 5999, .progressive = true}});
}

struct RefusedCase {
  const char *name;
  Bytes file;
  DecodeFailure reason;
};

Bytes Declaring(JpegKind kind, uint16_t width, uint16_t height) {
  Bytes file = WriteJpeg(kind);
  EXPECT_TRUE(DeclareFrameSize(file, width, height));
  return file;
}

void ExpectRefusedWithNothingMade(const RefusedCase &c) {
  SCOPED_TRACE(c.name);
  StandinResetAll();
  Decoded decoded = Decode(c.file);
  EXPECT_EQ(decoded.colour, nullptr);
  EXPECT_EQ(decoded.alpha, nullptr);
  EXPECT_EQ(decoded.failure, c.reason) << DecodeFailureName(decoded.failure);
  EXPECT_EQ(StandinLiveBlockCount(), 0);
}

// 98 bytes by hand: a table of ones, an arithmetic-coded progressive frame (SOF10) of one grey
// component declaring 20000 x 20000, its first DC scan, two bytes of coded data, the end.
Bytes ArithmeticBomb() {
  Bytes file = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  file.insert(file.end(), 64, 0x01);
  const Bytes rest = {0xFF, 0xCA, 0x00, 0x0B, 0x08, 0x4E, 0x20, 0x4E, 0x20,
                      0x01, 0x01, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01,
                      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9};
  file.insert(file.end(), rest.begin(), rest.end());
  return file;
}

TEST_F(DecodeJpegTest, BombsAreRefusedBeforeAnythingOfTheirSizeIsMade) {
  const JpegKind smallGrey = {.width = 8, .height = 8, .colorSpace = JCS_GRAYSCALE};
  JpegKind arithmeticProgressive = smallGrey;
  arithmeticProgressive.progressive = arithmeticProgressive.arithmetic = true;
  JpegKind arithmeticSequential = {.width = 8, .height = 8, .arithmetic = true};
  JpegKind huffmanProgressive = smallGrey;
  huffmanProgressive.progressive = true;
  const RefusedCase cases[] = {
      // Arithmetic coding codes a flat block in a fraction of a bit: a hundred-odd bytes
      // declare any size.
      {"98 bytes of arithmetic progressive (SOF10), 20000 x 20000 grey", ArithmeticBomb(),
       DecodeFailure::kUnsupported},
      {"libjpeg's arithmetic progressive (SOF10), 20000 x 20000 grey",
       Declaring(arithmeticProgressive, 20000, 20000), DecodeFailure::kUnsupported},
      {"arithmetic sequential (SOF9), colour", WriteJpeg(arithmeticSequential),
       DecodeFailure::kUnsupported},
      {"Huffman progressive, 20000 x 20000 grey", Declaring(huffmanProgressive, 20000, 20000),
       DecodeFailure::kTooLarge},
      // A size whose block the test platform would give: the bytes refuse it, not the memory.
      {"Huffman progressive, 12000 x 12000 grey", Declaring(huffmanProgressive, 12000, 12000),
       DecodeFailure::kTooLarge},
      {"Huffman baseline, 9000 x 9000 colour", Declaring({.width = 8, .height = 8}, 9000, 9000),
       DecodeFailure::kTooLarge},
      {"CMYK", WriteJpeg({.colorSpace = JCS_CMYK}), DecodeFailure::kUnsupported},
  };
  EXPECT_EQ(cases[0].file.size(), 98u);
  for (const RefusedCase &c : cases) {
    ExpectRefusedWithNothingMade(c);
    // Not even the small first block of one was made.
    for (const StandinLockEvent &event : StandinLockEvents())
      ADD_FAILURE() << c.name << ": a block of " << event.size << " bytes was touched";
  }
}

TEST_F(DecodeJpegTest, ScansThatVisitEveryBlockOverAndOverAreRefused) {
  // A flat grey picture coded in a scan per coefficient: each of the 64 scans goes over every
  // block for a few bytes. 20 such scans decode (above); 64 are more than any encoder writes.
  ExpectRefusedWithNothingMade({"64 single-coefficient scans",
                                WriteJpeg({.width = 512,
                                           .height = 512,
                                           .colorSpace = JCS_GRAYSCALE,
                                           .singleCoefficientScans = 64}),
                                DecodeFailure::kTooLarge});
}

// The file with only the first `keep` bytes of its last scan's coded data, the end of image kept.
Bytes KeepingCodedBytes(Bytes file, size_t keep) {
  size_t scan = 0;
  for (size_t at = 2; at + 1 < file.size(); ++at)
    if (file[at] == 0xFF && file[at + 1] == 0xDA)
      scan = at;
  const size_t data = scan + 2 + (size_t{file[scan + 2]} << 8 | file[scan + 3]);
  EXPECT_LT(data + keep, file.size() - 2);
  file.erase(file.begin() + static_cast<long>(data + keep), file.end() - 2);
  return file;
}

// The file with bytes that belong to no segment just before its first scan's header.
Bytes WithBytesBeforeTheScan(Bytes file, const Bytes &extra) {
  for (size_t at = 2; at + 1 < file.size(); ++at) {
    if (file[at] == 0xFF && file[at + 1] == 0xDA) {
      file.insert(file.begin() + static_cast<long>(at), extra.begin(), extra.end());
      break;
    }
  }
  return file;
}

TEST_F(DecodeJpegTest, DataLibjpegWarnsAboutAreRefused) {
  const Bytes baseline = WriteJpeg({.width = 64, .height = 64, .quality = 100});
  const Bytes progressive = WriteJpeg({.width = 64, .height = 64, .progressive = true});
  const RefusedCase cases[] = {
      {"baseline coded data ending early (premature end of data segment)",
       KeepingCodedBytes(baseline, 100), DecodeFailure::kCorrupt},
      {"progressive coded data ending early", KeepingCodedBytes(progressive, 5),
       DecodeFailure::kCorrupt},
      {"bytes between two segments (extraneous data)",
       WithBytesBeforeTheScan(baseline, {0x12, 0x34, 0x56}), DecodeFailure::kCorrupt},
      {"the end of image missing (premature end of file)",
       Bytes(baseline.begin(), baseline.end() - 2), DecodeFailure::kTruncated},
      {"not a JPEG", Bytes{0xFF, 0xD8, 0x00, 0x01}, DecodeFailure::kNotThisFormat},
  };
  for (const RefusedCase &c : cases)
    ExpectRefusedWithNothingMade(c);
}

} // namespace
