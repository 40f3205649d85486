#include "tests/codecs/png_files.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <random>

#include <png.h>
#include <zlib.h>

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t count) {
  Bytes *out = static_cast<Bytes *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void FlushNothing(png_structp) {}

struct Reading {
  const Bytes *file;
  size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  Reading *reading = static_cast<Reading *>(png_get_io_ptr(png));
  if (reading->file->size() - reading->at < count)
    png_error(png, "cut short");
  std::memcpy(out, reading->file->data() + reading->at, count);
  reading->at += count;
}

void Quiet(png_structp, png_const_charp) {}
[[noreturn]] void Fail(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

int Channels(int colorType) {
  return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
}

void PutBigEndian(Bytes &out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace

std::string Describe(const PngKind &kind) {
  return "colour type " + std::to_string(kind.colorType) + ", " + std::to_string(kind.bitDepth) +
         " bits, " + std::to_string(kind.width) + " x " + std::to_string(kind.height) +
         (kind.interlaced ? ", interlaced" : "") + ", filters 0x" + std::to_string(kind.filters) +
         (kind.transparency ? ", tRNS" : "") +
         (kind.idatBytes != 0 ? ", IDAT of " + std::to_string(kind.idatBytes) : "");
}

Bytes WritePngWithLibpng(const PngKind &kind, uint32_t seed) {
  std::mt19937 random(seed);
  const int paletteSize = kind.colorType == 3 ? std::max(1, (1 << kind.bitDepth) - 2) : 0;
  const size_t rowBytes = (size_t{kind.width} * Channels(kind.colorType) * kind.bitDepth + 7) / 8;
  std::vector<Bytes> rows(kind.height, Bytes(rowBytes));
  const size_t pixelBytes = size_t(Channels(kind.colorType)) * size_t(kind.bitDepth) / 8;
  for (Bytes &row : rows) {
    if (kind.colorType == 3) {
      // Indices into a palette two short of the most the depth holds, out of range included.
      const int perByte = 8 / kind.bitDepth;
      std::fill(row.begin(), row.end(), 0);
      for (uint32_t x = 0; x < kind.width; ++x) {
        const int index = static_cast<int>(random() % (1u << kind.bitDepth));
        row[x / perByte] |= static_cast<uint8_t>(index << (8 - kind.bitDepth * (1 + x % perByte)));
      }
    } else {
      for (uint8_t &byte : row)
        byte = static_cast<uint8_t>(random());
    }
  }

  // A tRNS colour of the first pixel's, which pixels of every row repeat, and some of them with
  // only the last byte changed: at 16 bits a near miss in the low byte alone.
  png_color_16 key{0, 0, 0, 0, 0};
  const bool keyed = kind.transparency && (kind.colorType == 0 || kind.colorType == 2);
  if (keyed && pixelBytes > 0) {
    for (Bytes &row : rows)
      for (size_t x = 1; x < kind.width; ++x)
        if (x % 4 == 1 || x % 4 == 2) {
          std::copy_n(rows[0].data(), pixelBytes, row.data() + x * pixelBytes);
          if (x % 4 == 2)
            row[x * pixelBytes + pixelBytes - 1] ^= 1;
        }
    const uint8_t *first = rows[0].data();
    const auto sample = [&](size_t s) {
      return static_cast<png_uint_16>(kind.bitDepth == 16 ? first[2 * s] << 8 | first[2 * s + 1]
                                                          : first[s]);
    };
    if (kind.colorType == 0)
      key.gray = sample(0);
    else
      key = png_color_16{0, sample(0), sample(1), sample(2), 0};
  } else if (keyed) {
    key.gray = 1;
  }

  std::vector<png_color> palette;
  for (int i = 0; i < paletteSize; ++i)
    palette.push_back(png_color{static_cast<png_byte>(random()), static_cast<png_byte>(random()),
                                static_cast<png_byte>(random())});
  // Nothing from here on needs destroying: libpng's errors jump back to the setjmp.
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Bytes{};
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  // Palette indices past the palette's end are written, as some programs do.
  png_set_benign_errors(png, 1);
  png_set_IHDR(png, info, kind.width, kind.height, kind.bitDepth, kind.colorType,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, kind.filters);
  if (kind.idatBytes != 0)
    png_set_compression_buffer_size(png, kind.idatBytes);
  if (kind.colorType == 3)
    png_set_PLTE(png, info, palette.data(), paletteSize);
  if (kind.transparency) {
    png_byte alphas[4] = {0, 128, 255, 7};
    if (kind.colorType == 3)
      png_set_tRNS(png, info, alphas, std::min(paletteSize, 4), nullptr);
    else if (keyed)
      png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const int passes = kind.interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (Bytes &row : rows)
      png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::optional<BgrPicture> ReadPngWithLibpng(const Bytes &file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  png_infop info = png_create_info_struct(png);
  Reading reading{&file, 0};
  BgrPicture picture{0, 0, {}};
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &reading, ReadBytes);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  picture.width = static_cast<int32_t>(png_get_image_width(png, info));
  picture.height = static_cast<int32_t>(png_get_image_height(png, info));
  if (png_get_rowbytes(png, info) != size_t(picture.width) * 3)
    png_error(png, "not three bytes a pixel");
  picture.bottomUpBgr.resize(size_t(picture.width) * picture.height * 3);
  for (int32_t y = 0; y < picture.height; ++y)
    rows.push_back(picture.bottomUpBgr.data() +
                   size_t(picture.height - 1 - y) * size_t(picture.width) * 3);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

std::optional<BgrPicture> ReadPngAlphaWithLibpng(const Bytes &file) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  png_infop info = png_create_info_struct(png);
  Reading reading{&file, 0};
  BgrPicture picture{0, 0, {}};
  Bytes rgba;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &reading, ReadBytes);
  png_read_info(png, info);
  if ((png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) == 0 &&
      png_get_valid(png, info, PNG_INFO_tRNS) == 0)
    png_error(png, "no transparency");
  // Palettes, low depths and tRNS expanded into an alpha channel, then 16 bits to their high byte.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  picture.width = static_cast<int32_t>(png_get_image_width(png, info));
  picture.height = static_cast<int32_t>(png_get_image_height(png, info));
  const size_t pixels = size_t(picture.width) * size_t(picture.height);
  if (png_get_rowbytes(png, info) != size_t(picture.width) * 4)
    png_error(png, "not four bytes a pixel");
  rgba.resize(pixels * 4);
  for (int32_t y = 0; y < picture.height; ++y)
    rows.push_back(rgba.data() + size_t(picture.height - 1 - y) * size_t(picture.width) * 4);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  picture.bottomUpBgr.resize(pixels * 3);
  for (size_t i = 0; i < pixels; ++i)
    std::memset(picture.bottomUpBgr.data() + 3 * i, rgba[4 * i + 3], 3);
  return picture;
}

void AppendChunk(Bytes &file, const char *type, const Bytes &data, bool rightCrc) {
  PutBigEndian(file, static_cast<uint32_t>(data.size()));
  const size_t typeAt = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  uint32_t crc = static_cast<uint32_t>(
      crc32(0, file.data() + typeAt, static_cast<uInt>(file.size() - typeAt)));
  PutBigEndian(file, rightCrc ? crc : crc ^ 1);
}

Bytes PngSignature() {
  return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
}

Bytes HeaderData(uint32_t width, uint32_t height, int bitDepth, int colorType, int interlace) {
  Bytes data;
  PutBigEndian(data, width);
  PutBigEndian(data, height);
  data.push_back(static_cast<uint8_t>(bitDepth));
  data.push_back(static_cast<uint8_t>(colorType));
  data.push_back(0);
  data.push_back(0);
  data.push_back(static_cast<uint8_t>(interlace));
  return data;
}

Bytes Zlib(const Bytes &raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  out.resize(size);
  return out;
}

Bytes ZlibOfZeros(size_t count) {
  z_stream stream{};
  deflateInit(&stream, 9);
  const Bytes zeros(1 << 20, 0);
  Bytes out;
  uint8_t buffer[1 << 16];
  int flush = Z_NO_FLUSH;
  do {
    if (stream.avail_in == 0) {
      const size_t part = std::min(count, zeros.size());
      count -= part;
      stream.next_in = const_cast<Bytef *>(zeros.data());
      stream.avail_in = static_cast<uInt>(part);
      flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
    }
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    deflate(&stream, flush);
    out.insert(out.end(), buffer, stream.next_out);
  } while (!(flush == Z_FINISH && stream.avail_out != 0));
  deflateEnd(&stream);
  return out;
}
