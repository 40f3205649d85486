/*
 * Turns the bytes of a PNG, JPEG or BMP file into tightly packed red, green, blue rows, top row
 * first. DecodeImage picks the decoder by the leading bytes, and a file that is refused yields
 * nullopt. The PNG and JPEG decoders lean on their libraries, whose errors jump back to a setjmp
 * point that frees the library state. The BMP decoder reads the fields itself and checks palette
 * and pixel extents against the file size before touching them. All three pass the size check
 * before the pixel buffer is made.
 */
#include "decode_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace {

// Larger pictures than this are refused before any allocation: 4 GiB of pixels at most.
constexpr uint64_t kMostPixels = uint64_t{1} << 30;

// The side limits come before the product, which then stays within 10^12 and cannot wrap. A 40000
// by 30000 picture passes the side limits but fails on its 1.2 billion pixels.
bool SizeAcceptable(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= 1000000 && height <= 1000000 &&
         width * height <= kMostPixels;
}

RgbPixels Blank(uint32_t width, uint32_t height) {
  RgbPixels image;
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.rgb.resize(size_t{width} * height * 3);
  return image;
}

struct PngSource {
  const Bytes *file;
  size_t at;
};

// Since at never passes the file size, the subtraction cannot wrap. png_error does not return, so
// the copy runs only when enough bytes are left.
void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
  PngSource *source = static_cast<PngSource *>(png_get_io_ptr(png));
  if (source->file->size() - source->at < count)
    png_error(png, "cut short");
  std::memcpy(out, source->file->data() + source->at, count);
  source->at += count;
}

void QuietPngWarning(png_structp, png_const_charp) {}

std::optional<RgbPixels> DecodePng(const Bytes &file) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, QuietPngWarning);
  if (png == nullptr)
    return std::nullopt;
  png_infop info = png_create_info_struct(png);
  PngSource source{&file, 0};
  // Objects with destructors stand above setjmp, because a jump that skipped the destructor of a
  // later one would be undefined behaviour.
  RgbPixels image;
  std::vector<png_bytep> rows;
  // Each png_error after this point, those raised below included, lands here a second time with a
  // nonzero value.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &source, ReadPngBytes);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (!SizeAcceptable(width, height))
    png_error(png, "too large");
  int colorType = png_get_color_type(png, info);
  // The stored colour values as they are: no gamma or background work, alpha simply left out.
  png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(png);
  // Grey samples of 1, 2 or 4 bits are widened to 8 and then repeated into three channels.
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  // Applies the transformations requested above, so that png_get_rowbytes reports the size of a
  // converted row.
  png_read_update_info(png, info);
  // libpng writes this many bytes through each row pointer; more than three per pixel would run
  // into the next row and, at the last one, past the buffer.
  if (png_get_rowbytes(png, info) != size_t{width} * 3)
    png_error(png, "unexpected row layout");
  image = Blank(width, height);
  // The pointers lead into image.rgb, which must not be resized until png_read_image is done.
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = image.rgb.data() + size_t{y} * width * 3;
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file cut off after its pixel data is refused too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

// The manager must stay the first member: JpegFail casts the library's pointer to it back to the
// whole struct.
struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process.
void JpegFail(j_common_ptr jpeg) {
  std::longjmp(reinterpret_cast<JpegFailure *>(jpeg->err)->jump, 1);
}

// Warnings are dropped without failing the decode.
void JpegQuiet(j_common_ptr, int) {}

std::optional<RgbPixels> DecodeJpeg(const Bytes &file) {
  jpeg_decompress_struct jpeg;
  JpegFailure failure;
  // Set before jpeg_create_decompress, which can already report an error.
  jpeg.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JpegFail;
  failure.manager.emit_message = JpegQuiet;
  RgbPixels image;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&jpeg);
    return std::nullopt;
  }
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&jpeg, TRUE);
  // libjpeg does not convert these two four-channel colour spaces to RGB.
  if (jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK ||
      !SizeAcceptable(jpeg.image_width, jpeg.image_height))
    JpegFail(reinterpret_cast<j_common_ptr>(&jpeg));
  // Makes grey files come out with three bytes per pixel as well, as the row addresses below
  // assume.
  jpeg.out_color_space = JCS_RGB;
  jpeg_start_decompress(&jpeg);
  image = Blank(jpeg.output_width, jpeg.output_height);
  // jpeg_read_scanlines advances output_scanline, which ends the loop.
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW row = image.rgb.data() + size_t{jpeg.output_scanline} * jpeg.output_width * 3;
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  return image;
}

// Reads up to four bytes, lowest first: 34 12 gives 0x1234. The caller must have checked that they
// lie within the file.
uint32_t Little(const Bytes &file, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | file[at + static_cast<size_t>(i)];
  return value;
}

// One channel of a bit-field pixel, scaled to 0..255 as a field of that width spans it.
uint8_t Field(uint32_t pixel, uint32_t mask) {
  // Without this return the search for the lowest set bit would never find one.
  if (mask == 0)
    return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0)
    ++shift;
  uint32_t width = 0;
  while (shift + width < 32 && ((mask >> (shift + width)) & 1) != 0)
    ++width;
  // 64-bit, as a mask may span all 32 bits. A 5-bit field has most = 31, so the value 16 becomes
  // (4080 + 15) / 31 = 132.
  uint64_t most = (uint64_t{1} << width) - 1;
  uint64_t value = (pixel & mask) >> shift;
  return static_cast<uint8_t>((value * 255 + most / 2) / most);
}

std::optional<RgbPixels> DecodeBmp(const Bytes &file) {
  // 14 bytes of file header plus the 12 of the smallest info header.
  if (file.size() < 26)
    return std::nullopt;
  uint32_t offBits = Little(file, 10, 4);
  uint32_t headerSize = Little(file, 14, 4);
  int64_t width = 0;
  int64_t height = 0;
  uint32_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  size_t paletteAt = 14 + headerSize;
  int paletteEntry = 4;
  // This short header has 16-bit sides and three-byte palette entries.
  if (headerSize == 12) {
    width = Little(file, 18, 2);
    height = static_cast<int16_t>(Little(file, 20, 2));
    bitCount = Little(file, 24, 2);
    paletteEntry = 3;
  } else if (headerSize >= 40 && file.size() >= 14 + size_t{headerSize}) {
    width = static_cast<int32_t>(Little(file, 18, 4));
    height = static_cast<int32_t>(Little(file, 22, 4));
    bitCount = Little(file, 28, 2);
    compression = Little(file, 30, 4);
    colorsUsed = Little(file, 46, 4);
  } else {
    return std::nullopt;
  }
  // A negative height marks rows stored top first. In 64 bits even the lowest 32-bit value can be
  // negated.
  bool topDown = height < 0;
  if (topDown)
    height = -height;
  if (width <= 0 || !SizeAcceptable(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
    return std::nullopt;

  uint32_t masks[3] = {0, 0, 0};
  if (compression == 3 || compression == 6) {
    if (bitCount != 16 && bitCount != 32)
      return std::nullopt;
    // The masks follow a 40-byte header; larger headers hold them inside, at the same place.
    constexpr size_t masksAt = 54;
    if (file.size() < masksAt + 12)
      return std::nullopt;
    for (int i = 0; i < 3; ++i)
      masks[i] = Little(file, masksAt + 4 * static_cast<size_t>(i), 4);
    if (headerSize == 40)
      paletteAt += 12;
  } else if (compression != 0) {
    return std::nullopt;
  } else if (bitCount == 16) {
    // Without masks in the file, 16-bit pixels hold five bits per channel.
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bitCount == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return std::nullopt;

  uint32_t paletteSize = 0;
  if (bitCount <= 8) {
    // A count of zero means the full palette, such as 16 entries at 4 bits.
    paletteSize = colorsUsed != 0 ? colorsUsed : 1u << bitCount;
    if (paletteSize > 256 || paletteAt + size_t{paletteSize} * paletteEntry > file.size())
      return std::nullopt;
  }
  // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and occupy
  // 16.
  uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
  // offBits is compared first so that the subtraction cannot wrap.
  if (offBits > file.size() || stride * static_cast<uint64_t>(height) > file.size() - offBits)
    return std::nullopt;

  RgbPixels image = Blank(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  for (int64_t y = 0; y < height; ++y) {
    // In a bottom-up file of 10 rows, output row 0 comes from stored row 9.
    const uint8_t *row =
        file.data() + offBits + stride * static_cast<uint64_t>(topDown ? y : height - 1 - y);
    uint8_t *out = image.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    for (int64_t x = 0; x < width; ++x, out += 3) {
      if (bitCount == 24) {
        out[0] = row[x * 3 + 2];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3];
      } else if (bitCount == 16 || bitCount == 32) {
        uint32_t pixel = bitCount == 16
                             ? uint32_t{row[x * 2]} | uint32_t{row[x * 2 + 1]} << 8
                             : uint32_t{row[x * 4]} | uint32_t{row[x * 4 + 1]} << 8 |
                                   uint32_t{row[x * 4 + 2]} << 16 | uint32_t{row[x * 4 + 3]} << 24;
        out[0] = Field(pixel, masks[0]);
        out[1] = Field(pixel, masks[1]);
        out[2] = Field(pixel, masks[2]);
      } else {
        int64_t bit = x * bitCount;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        uint32_t index = (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
        // An index beyond a shortened palette takes the first entry, keeping the read inside the
        // range checked above.
        if (index >= paletteSize)
          index = 0;
        const uint8_t *entry = file.data() + paletteAt + size_t{index} * paletteEntry;
        out[0] = entry[2];
        out[1] = entry[1];
        out[2] = entry[0];
      }
    }
  }
  return image;
}

} // namespace

// Goes by content alone; no type name or file extension is consulted.
std::optional<RgbPixels> DecodeImage(const Bytes &file) {
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() >= 8 && std::memcmp(file.data(), kPngSignature, 8) == 0)
    return DecodePng(file);
  if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF)
    return DecodeJpeg(file);
  if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M')
    return DecodeBmp(file);
  return std::nullopt;
}

// An exact, case-sensitive match on the name only; data of an accepted type can still fail to
// decode.
bool IsDecodableType(const std::string &mimeType) {
  return mimeType == "image/png" || mimeType == "image/jpeg" || mimeType == "image/jpg" ||
         mimeType == "image/pjpeg" || mimeType == "image/bmp" || mimeType == "image/x-bmp" ||
         mimeType == "image/x-MS-bmp";
}
