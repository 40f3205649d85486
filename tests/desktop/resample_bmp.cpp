// resample_bmp IN.bmp WIDTH HEIGHT OUT.bmp: the product's resampler, natively, on a 24-bit
// bottom-up BMP file (as ImageMagick writes BMP3), for the desktop tests to compare the installed
// command's results with. Exit status 0 when OUT.bmp was written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/dib.h"
#include "image/resample_dib.h"

namespace {

// Puts the value together byte by byte, so neither alignment nor the host's byte order matters: 36
// 00 00 00 in hexadecimal gives 54. The four bytes from `at` on must exist, as nothing here checks
// the index.
uint32_t Little(const std::vector<uint8_t> &file, size_t at) {
  return uint32_t{file[at]} | uint32_t{file[at + 1]} << 8 | uint32_t{file[at + 2]} << 16 |
         uint32_t{file[at + 3]} << 24;
}

void PutLittle(std::vector<uint8_t> &out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

int Fail(const char *why) {
  std::fprintf(stderr, "resample_bmp: %s\n", why);
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 5)
    return Fail("usage: resample_bmp IN.bmp WIDTH HEIGHT OUT.bmp");
  std::ifstream in(argv[1], std::ios::binary);
  // The extra parentheres around the first iterator keep this from being parsed as a function
  // declaration. A file that does not open gives an empty vector, which the size check below turns
  // away.
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 54 bytes are the 14-byte file header and the 40-byte info header, so the fixed offsets read
  // below, up to byte 33, exist once this has passed.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
    return Fail("not a BMP file");
  const uint32_t pixelsAt = Little(file, 10);
  const int32_t width = static_cast<int32_t>(Little(file, 18));
  // Read as signed because a top-down BMP stores a negative height, which the check for height < 1
  // then refuses.
  const int32_t height = static_cast<int32_t>(Little(file, 22));
  const uint32_t bits = file[28] | uint32_t{file[29]} << 8;
  const uint32_t compression = Little(file, 30);
  if (bits != 24 || compression != 0 || width < 1 || height < 1)
    return Fail("not a 24-bit bottom-up BMP");
  const size_t stride = static_cast<size_t>(DibStride(width));
  // Padding counts: a 5 x 3 image has a stride of 16, so with its pixels at 54 the file needs at
  // least 102 bytes.
  if (file.size() < pixelsAt + stride * static_cast<size_t>(height))
    return Fail("cut short");

  HGLOBAL source = AllocateDib(width, height);
  if (source == nullptr)
    return Fail("no source block");
  std::memcpy(DibPixels(GlobalLock(source)), file.data() + pixelsAt,
              stride * static_cast<size_t>(height));
  GlobalUnlock(source);
  const int32_t targetWidth = std::atoi(argv[2]);
  const int32_t targetHeight = std::atoi(argv[3]);
  HGLOBAL result = ResampleDib(source, width, height, targetWidth, targetHeight);
  if (result == nullptr)
    return Fail("no result");

  const size_t targetStride = static_cast<size_t>(DibStride(targetWidth));
  const size_t bytes = targetStride * static_cast<size_t>(targetHeight);
  // Starting from zeros settles the header fields not set below, compression among them, as well
  // as each row's padding.
  std::vector<uint8_t> out(54 + bytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLittle(out, 2, static_cast<uint32_t>(out.size()));
  PutLittle(out, 10, 54);
  PutLittle(out, 14, 40);
  PutLittle(out, 18, static_cast<uint32_t>(targetWidth));
  PutLittle(out, 22, static_cast<uint32_t>(targetHeight));
  // Planes and bit count are 16-bit fields; their high bytes are already zero.
  out[26] = 1;
  out[28] = 24;
  PutLittle(out, 34, static_cast<uint32_t>(bytes));
  const uint8_t *rows = DibPixels(GlobalLock(result));
  // Row by row: the block's padding bytes are undefined, a file's are zero.
  for (int32_t y = 0; y < targetHeight; ++y)
    std::memcpy(out.data() + 54 + static_cast<size_t>(y) * targetStride,
                rows + static_cast<size_t>(y) * targetStride, static_cast<size_t>(targetWidth) * 3);
  GlobalUnlock(result);
  GlobalFree(result);
  GlobalFree(source);
  std::ofstream written(argv[4], std::ios::binary);
  written.write(reinterpret_cast<const char *>(out.data()),
                static_cast<std::streamsize>(out.size()));
  return written ? 0 : Fail("cannot write the result");
}
