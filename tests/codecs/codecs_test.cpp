// The Linux program's PNG, JPEG and BMP decoders and its encoders, natively under the sanitizers:
// pixels to the byte and in the block's bottom-up order, every truncation refused without a block
// left behind, and sizes no block holds refused before anything is made.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/byte_order.h"
#include "codecs/decode_bmp.h"
#include "codecs/decode_jpeg.h"
#include "codecs/decode_png.h"
#include "codecs/encode_bmp.h"
#include "codecs/encode_png.h"
#include "image/dib.h"
#include "standin/memory_control.h"
#include "tests/codecs/bmp_files.h"
#include "tests/codecs/decode_outcome.h"
#include "tests/codecs/jpeg_files.h"
#include "tests/support/blocks.h"
#include "tests/support/standin_test.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Each decoder with the reason it gives; the PNG decoder gives none, and leaves it as it was.
using Decoder = HGLOBAL (*)(const uint8_t *, size_t, DecodeFailure *);

HGLOBAL DecodePng(const uint8_t *data, size_t size, DecodeFailure *) {
  return DecodePngToDib(data, size);
}

HGLOBAL DecodeBmp(const uint8_t *data, size_t size, DecodeFailure *failure) {
  return DecodeBmpToDib(data, size, failure);
}

HGLOBAL DecodeJpeg(const uint8_t *data, size_t size, DecodeFailure *failure) {
  return DecodeJpegToDib(data, size, failure);
}

Bytes PngOf(HGLOBAL block, int32_t width, int32_t height) {
  Bytes png = EncodePngFromDib(DibPixels(GlobalLock(block)), width, height);
  GlobalUnlock(block);
  return png;
}

Bytes BmpOf(HGLOBAL block, int32_t width, int32_t height) {
  Bytes bmp = EncodeBmp(DibPixels(GlobalLock(block)), width, height);
  GlobalUnlock(block);
  return bmp;
}

// A JPEG of a block made with libjpeg itself, at the highest quality.
Bytes JpegOf(HGLOBAL block, int32_t width, int32_t height) {
  jpeg_compress_struct jpeg;
  jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &out, &size);
  jpeg.image_width = static_cast<JDIMENSION>(width);
  jpeg.image_height = static_cast<JDIMENSION>(height);
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 100, TRUE);
  // Full-size colour planes: no colour bleeds across the 8 x 8 blocks.
  for (int i = 0; i < jpeg.num_components; ++i) {
    jpeg.comp_info[i].h_samp_factor = 1;
    jpeg.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&jpeg, TRUE);
  const uint8_t *pixels = DibPixels(GlobalLock(block));
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        pixels + static_cast<size_t>(height - 1 - static_cast<int32_t>(jpeg.next_scanline)) *
                     static_cast<size_t>(DibStride(width)));
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  GlobalUnlock(block);
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  Bytes jpegFile(out, out + size);
  std::free(out);
  return jpegFile;
}

// A BMP file with a 40-byte header declaring width x height at `bits` a pixel, followed by these
// pixel bytes (which need not be as many as declared).
Bytes BmpFile(uint32_t width, uint32_t height, uint16_t bits, const Bytes &pixels) {
  return MakeBmp({.width = static_cast<int32_t>(width),
                  .height = static_cast<int32_t>(height),
                  .bitCount = bits,
                  .pixels = pixels});
}

// A PNG chunk with its length and CRC.
void AppendChunk(Bytes &png, const char *type, const Bytes &data) {
  Bytes chunk(8 + data.size() + 4);
  StoreBig32(chunk.data(), static_cast<uint32_t>(data.size()));
  std::memcpy(chunk.data() + 4, type, 4);
  if (!data.empty())
    std::memcpy(chunk.data() + 8, data.data(), data.size());
  uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
  StoreBig32(chunk.data() + 8 + data.size(), static_cast<uint32_t>(crc));
  png.insert(png.end(), chunk.begin(), chunk.end());
}

// A few dozen bytes declaring an RGB PNG of width x height, its image data an empty stream.
Bytes PngDeclaring(uint32_t width, uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header(13, 0);
  StoreBig32(header.data(), width);
  StoreBig32(header.data() + 4, height);
  header[8] = 8; // bits per channel
  header[9] = 2; // RGB
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  AppendChunk(png, "IEND", {});
  return png;
}

class CodecsTest : public StandinTest {};

TEST_F(CodecsTest, LosslessRoundTripsKeepEveryPixelInTheBlocksOrder) {
  // Widths with each amount of row padding, one row and several.
  for (int32_t width : {1, 2, 3, 4, 5, 13}) {
    for (int32_t height : {1, 2, 7}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      HGLOBAL source = PatternBlock(width, height);
      const std::vector<uint8_t> want = PixelBytes(source, width, height);
      const struct {
        const char *name;
        Bytes file;
        Decoder decode;
      } forms[] = {{"png", PngOf(source, width, height), DecodePng},
                   {"bmp", BmpOf(source, width, height), DecodeBmp}};
      for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        HGLOBAL decoded = form.decode(form.file.data(), form.file.size(), nullptr);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(BlockHeaderField(decoded, 4), width);
        EXPECT_EQ(BlockHeaderField(decoded, 8), height);
        EXPECT_EQ(PixelBytes(decoded, width, height), want);
        GlobalFree(decoded);
      }
      GlobalFree(source);
    }
  }
}

TEST_F(CodecsTest, BmpFilesOfOtherLayoutsGiveTheSamePixels) {
  // 2 x 2: top row red, green; bottom row blue, white.
  const Bytes bottomUp = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
  Bytes bmp = BmpFile(2, 2, 24, bottomUp);
  HGLOBAL plain = DecodeBmpToDib(bmp.data(), bmp.size());
  ASSERT_NE(plain, nullptr);
  const std::vector<uint8_t> want = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0};
  EXPECT_EQ(PixelBytes(plain, 2, 2), want);

  // The same picture top-down (a negative height): the rows come in the other order.
  Bytes topRows(bottomUp.begin() + 8, bottomUp.end());
  topRows.insert(topRows.end(), bottomUp.begin(), bottomUp.begin() + 8);
  Bytes topDown = BmpFile(2, static_cast<uint32_t>(-2), 24, topRows);
  HGLOBAL flipped = DecodeBmpToDib(topDown.data(), topDown.size());
  ASSERT_NE(flipped, nullptr);
  EXPECT_EQ(PixelBytes(flipped, 2, 2), want);

  // 32 bits a pixel with an alpha byte, which is dropped.
  Bytes wide = BmpFile(
      2, 2, 32, {0xFF, 0, 0, 0x10, 0xFF, 0xFF, 0xFF, 0x20, 0, 0, 0xFF, 0x30, 0, 0xFF, 0, 0x40});
  HGLOBAL withAlpha = DecodeBmpToDib(wide.data(), wide.size());
  ASSERT_NE(withAlpha, nullptr);
  EXPECT_EQ(PixelBytes(withAlpha, 2, 2), want);
  GlobalFree(plain);
  GlobalFree(flipped);
  GlobalFree(withAlpha);
}

TEST_F(CodecsTest, JpegDecodesInTheBlocksOrderAndColours) {
  // Flat colour blocks of 8 x 8, which JPEG at full quality keeps within a step or two.
  constexpr int32_t kSize = 16;
  HGLOBAL source = AllocateDib(kSize, kSize);
  uint8_t *pixels = DibPixels(GlobalLock(source));
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      uint8_t *pixel = pixels + y * DibStride(kSize) + x * 3;
      // Bottom rows blue, top rows red; left half dark, right half light.
      pixel[0] = y < kSize / 2 ? 200 : 20;
      pixel[1] = x < kSize / 2 ? 30 : 220;
      pixel[2] = y < kSize / 2 ? 20 : 200;
    }
  }
  GlobalUnlock(source);
  const std::vector<uint8_t> want = PixelBytes(source, kSize, kSize);
  Bytes jpeg = JpegOf(source, kSize, kSize);
  HGLOBAL decoded = DecodeJpegToDib(jpeg.data(), jpeg.size());
  ASSERT_NE(decoded, nullptr);
  std::vector<uint8_t> got = PixelBytes(decoded, kSize, kSize);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], want[i], 6) << "byte " << i;
  GlobalFree(decoded);
  GlobalFree(source);
}

TEST_F(CodecsTest, EveryTruncatedFileIsRefusedWithNoBlockLeft) {
  HGLOBAL source = PatternBlock(13, 7);
  const struct {
    const char *name;
    Bytes file;
    Decoder decode;
    // Cuts shorter than this are not yet recognisable as the format.
    size_t signatureBytes;
  } forms[] = {
      {"png", PngOf(source, 13, 7), DecodePng, 0},
      {"bmp", BmpOf(source, 13, 7), DecodeBmp, 2},
      {"bmp, RLE8",
       MakeBmp({.width = 13,
                .height = 3,
                .bitCount = 8,
                .compression = 1,
                .palette = {0xFF0000, 0x00FF00},
                .colorsUsed = 2,
                .pixels = {13, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 2, 1, 1, 5, 0, 0, 1}}),
       DecodeBmp, 2},
      {"bmp, 5-6-5 bit fields in a V5 header",
       MakeBmp({.headerSize = 124,
                .width = 3,
                .height = 2,
                .bitCount = 16,
                .compression = 3,
                .masks = {0xF800, 0x07E0, 0x001F, 0},
                .pixels = Bytes(16, 0x5A)}),
       DecodeBmp, 2},
      {"jpeg", JpegOf(source, 13, 7), DecodeJpeg, 3},
      {"jpeg, progressive grey",
       WriteJpeg({.width = 13, .height = 7, .colorSpace = JCS_GRAYSCALE, .progressive = true}),
       DecodeJpeg, 3},
  };
  GlobalFree(source);
  for (const auto &form : forms) {
    SCOPED_TRACE(form.name);
    HGLOBAL whole = form.decode(form.file.data(), form.file.size(), nullptr);
    ASSERT_NE(whole, nullptr);
    GlobalFree(whole);
    for (size_t size = 0; size < form.file.size(); ++size) {
      // A copy of just that many bytes, so the sanitizers see any read past them.
      Bytes cut(form.file.begin(), form.file.begin() + static_cast<long>(size));
      DecodeFailure failure = DecodeFailure::kNone;
      ASSERT_EQ(form.decode(cut.data(), cut.size(), &failure), nullptr) << size << " bytes";
      ASSERT_EQ(StandinLiveBlockCount(), 0) << size << " bytes";
      if (form.signatureBytes != 0) {
        ASSERT_EQ(failure, size < form.signatureBytes ? DecodeFailure::kNotThisFormat
                                                      : DecodeFailure::kTruncated)
            << size << " bytes: " << DecodeFailureName(failure);
      }
    }
  }
}

TEST_F(CodecsTest, SizesNoBlockHoldsAreRefusedBeforeAnythingIsMade) {
  // Declared in a few dozen bytes each: a PNG whose image data could not hold them, a BMP file far
  // shorter than its pixels, a JPEG frame larger than any block.
  Bytes png = PngDeclaring(60000, 60000);
  Bytes bmp = BmpFile(60000, 60000, 24, Bytes(64, 0));
  HGLOBAL small = PatternBlock(8, 8);
  Bytes jpeg = JpegOf(small, 8, 8);
  GlobalFree(small);
  // The frame header's height and width follow its marker, length and precision.
  for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
      jpeg[at + 5] = 0xEA;
      jpeg[at + 6] = 0x60;
      jpeg[at + 7] = 0xEA;
      jpeg[at + 8] = 0x60;
      break;
    }
  }
  const struct {
    const char *name;
    Bytes file;
    Decoder decode;
    DecodeFailure reason; // kNone: the decoder gives none
  } forms[] = {{"png", png, DecodePng, DecodeFailure::kNone},
               {"png 20000 x 20000", PngDeclaring(20000, 20000), DecodePng, DecodeFailure::kNone},
               {"bmp", bmp, DecodeBmp, DecodeFailure::kTruncated},
               {"jpeg", jpeg, DecodeJpeg, DecodeFailure::kTooLarge}};
  for (const auto &form : forms) {
    SCOPED_TRACE(form.name);
    StandinResetAll();
    DecodeFailure failure = DecodeFailure::kNone;
    EXPECT_EQ(form.decode(form.file.data(), form.file.size(), &failure), nullptr);
    EXPECT_EQ(failure, form.reason) << DecodeFailureName(failure);
    EXPECT_EQ(StandinLiveBlockCount(), 0);
    // Not even the small first block of one was made.
    for (const StandinLockEvent &event : StandinLockEvents())
      ADD_FAILURE() << "a block of " << event.size << " bytes was touched";
  }
}

} // namespace
