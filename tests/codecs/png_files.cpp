/*
 * Makes PNG files for tests and reads them back as bottom-up pictures to compare a decoder with.
 * Generated files take their samples from a seeded generator and go through libpng, so the same
 * kind and seed give the same pixels. The two readers share one helper that hands libpng row
 * pointers into a single buffer. Hand-made files are put together by appending chunks to a
 * signature, so a test can damage one part and leave the others right.
 */
#include "tests/codecs/png_files.h"

#include <algorithm>
#include <cstring>
#include <random>

#include <zlib.h>

#include "tests/libpng/libpng_reference.h"

namespace {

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
  // Two entries short of what the depth can index, but at least one: 4 bits give 14 entries, while
  // 1 bit would give none and gets one.
  const int paletteSize = kind.colorType == 3 ? std::max(1, (1 << kind.bitDepth) - 2) : 0;
  // Rounded up to whole bytes, since PNG packs small samples: 5 grey pixels of 2 bits are 10 bits,
  // so 2 bytes.
  const size_t rowBytes = (size_t{kind.width} * Channels(kind.colorType) * kind.bitDepth + 7) / 8;
  std::vector<Bytes> rows(kind.height, Bytes(rowBytes));
  // Zero for samples below 8 bits, where a pixel has no byte of its own; such grey pictures take
  // the fixed key further down.
  const size_t pixelBytes = size_t(Channels(kind.colorType)) * size_t(kind.bitDepth) / 8;
  for (Bytes &row : rows) {
    if (kind.colorType == 3) {
      // Indices into a palette two short of the most the depth holds, out of range included.
      const int perByte = 8 / kind.bitDepth;
      std::fill(row.begin(), row.end(), 0);
      for (uint32_t x = 0; x < kind.width; ++x) {
        const int index = static_cast<int>(random() % (1u << kind.bitDepth));
        // The leftmost pixel takes the high bits: at 2 bits, x = 1 shifts by 8 - 2 * 2 = 4. The
        // row has to start as zeros because the indices are ORed in.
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
      // PNG stores 16-bit samples high byte first: 0x12, 0x34 make 0x1234.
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
  LibpngWriting writing{kind.width, kind.height, kind.bitDepth, kind.colorType};
  writing.interlaced = kind.interlaced;
  writing.filters = kind.filters;
  writing.idatBytes = kind.idatBytes;
  writing.palette = palette;
  writing.indicesPastPalette = true;
  if (kind.transparency && kind.colorType == 3) {
    const Bytes alphas = {0, 128, 255, 7};
    writing.paletteAlphas.assign(alphas.begin(), alphas.begin() + std::min(paletteSize, 4));
  }
  if (keyed)
    writing.transparentColour = key;
  return WriteWithLibpng(writing, [&](uint32_t y) { return rows[y].data(); });
}

namespace {

// libpng's reading of a file into a picture of `bytesPerPixel` bytes a pixel, bottom-up.
std::optional<BgrPicture> ReadPicture(const Bytes &file, LibpngReading reading,
                                      size_t bytesPerPixel) {
  BgrPicture picture{0, 0, {}};
  const bool read =
      ReadWithLibpng(file.data(), file.size(), reading,
                     [&](uint32_t width, uint32_t height, std::vector<png_bytep> &rows) {
                       picture.width = static_cast<int32_t>(width);
                       picture.height = static_cast<int32_t>(height);
                       // Sized once, before the row pointers are taken, as a later resize could
                       // move the buffer under them.
                       picture.bottomUpBgr.resize(size_t{width} * height * bytesPerPixel);
                       // libpng delivers the top row first, so y = 0 points at the last row of the
                       // buffer.
                       for (uint32_t y = 0; y < height; ++y)
                         rows.push_back(picture.bottomUpBgr.data() +
                                        size_t{height - 1 - y} * width * bytesPerPixel);
                       return true;
                     });
  if (!read)
    return std::nullopt;
  return picture;
}

} // namespace

std::optional<BgrPicture> ReadPngWithLibpng(const Bytes &file) {
  return ReadPicture(file, LibpngReading::kBgr, 3);
}

std::optional<BgrPicture> ReadPngAlphaWithLibpng(const Bytes &file) {
  std::optional<BgrPicture> alpha = ReadPicture(file, LibpngReading::kAlpha, 1);
  if (!alpha.has_value())
    return std::nullopt;
  Bytes threeTimes(alpha->bottomUpBgr.size() * 3);
  for (size_t i = 0; i < alpha->bottomUpBgr.size(); ++i)
    std::memset(threeTimes.data() + 3 * i, alpha->bottomUpBgr[i], 3);
  alpha->bottomUpBgr = std::move(threeTimes);
  return alpha;
}

void AppendChunk(Bytes &file, const char *type, const Bytes &data, bool rightCrc) {
  PutBigEndian(file, static_cast<uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so its start is noted after the length is
  // written.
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

// The 13 bytes of an IHDR chunk; the two zeros are the compression and filter methods, for which
// PNG defines just 0. The values are not checked, so a test can declare an impossible picture.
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
  // compress2 takes the room available in `size` and leaves the length used there, hence the
  // second resize.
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
  // Input is refilled from the same 1 MiB block until `count` runs out, the last part with
  // Z_FINISH: 1.5 MiB goes in as 1 MiB, then 0.5 MiB. A full output buffer may mean more is
  // pending, so the loop ends once finishing leaves room in it. A count of zero finishes with no
  // input.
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
