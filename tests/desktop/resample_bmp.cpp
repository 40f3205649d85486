// resample_bmp IN.bmp WIDTH HEIGHT OUT.bmp [IN-ALPHA.bmp OUT-ALPHA.bmp]: the product's
// resampler, natively, on a 24-bit bottom-up BMP file (as ImageMagick writes BMP3), for the
// desktop tests to compare the installed command's results with. With the two alpha files (the
// alpha as grey, as ImageMagick's -alpha extract writes it), the resampling with alpha, whose
// result alpha goes to OUT-ALPHA.bmp. Exit status 0 when the results were written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/alpha/resample_with_alpha.h"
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

// A 24-bit bottom-up BMP file as a new block; null after saying why.
HGLOBAL ReadBmp(const char *path, int32_t *width, int32_t *height) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') {
    Fail("not a BMP file");
    return nullptr;
  }
  const uint32_t pixelsAt = Little(file, 10);
  *width = static_cast<int32_t>(Little(file, 18));
  *height = static_cast<int32_t>(Little(file, 22));
  const uint32_t bits = file[28] | uint32_t{file[29]} << 8;
  const uint32_t compression = Little(file, 30);
  if (bits != 24 || compression != 0 || *width < 1 || *height < 1) {
    Fail("not a 24-bit bottom-up BMP");
    return nullptr;
  }
  const size_t stride = static_cast<size_t>(DibStride(*width));
  if (file.size() < pixelsAt + stride * static_cast<size_t>(*height)) {
    Fail("cut short");
    return nullptr;
  }
  HGLOBAL block = AllocateDib(*width, *height);
  if (block == nullptr) {
    Fail("no source block");
    return nullptr;
  }
  std::memcpy(DibPixels(GlobalLock(block)), file.data() + pixelsAt,
              stride * static_cast<size_t>(*height));
  GlobalUnlock(block);
  return block;
}

bool WriteBmp(const char *path, HGLOBAL block, int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(DibStride(width));
  const size_t bytes = stride * static_cast<size_t>(height);
  std::vector<uint8_t> out(54 + bytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLittle(out, 2, static_cast<uint32_t>(out.size()));
  PutLittle(out, 10, 54);
  PutLittle(out, 14, 40);
  PutLittle(out, 18, static_cast<uint32_t>(width));
  PutLittle(out, 22, static_cast<uint32_t>(height));
  out[26] = 1;
  out[28] = 24;
  PutLittle(out, 34, static_cast<uint32_t>(bytes));
  const uint8_t *rows = DibPixels(GlobalLock(block));
  // Row by row: the block's padding bytes are undefined, a file's are zero.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(out.data() + 54 + static_cast<size_t>(y) * stride,
                rows + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 3);
  GlobalUnlock(block);
  std::ofstream written(path, std::ios::binary);
  written.write(reinterpret_cast<const char *>(out.data()),
                static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(written);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 5 && argc != 7)
    return Fail("usage: resample_bmp IN.bmp WIDTH HEIGHT OUT.bmp [IN-ALPHA.bmp OUT-ALPHA.bmp]");
  int32_t width = 0, height = 0;
  HGLOBAL source = ReadBmp(argv[1], &width, &height);
  if (source == nullptr)
    return 1;
  HGLOBAL sourceAlpha = nullptr;
  if (argc == 7) {
    int32_t alphaWidth = 0, alphaHeight = 0;
    sourceAlpha = ReadBmp(argv[5], &alphaWidth, &alphaHeight);
    if (sourceAlpha == nullptr)
      return 1;
    if (alphaWidth != width || alphaHeight != height)
      return Fail("the alpha is not of the colour's size");
  }
  const int32_t targetWidth = std::atoi(argv[2]);
  const int32_t targetHeight = std::atoi(argv[3]);
  HGLOBAL resultAlpha = nullptr;
  HGLOBAL result = sourceAlpha != nullptr
                       ? ResampleDibWithAlpha(source, sourceAlpha, width, height, targetWidth,
                                              targetHeight, &resultAlpha)
                       : ResampleDib(source, width, height, targetWidth, targetHeight);
  if (result == nullptr)
    return Fail("no result");
  bool written = WriteBmp(argv[4], result, targetWidth, targetHeight);
  if (resultAlpha != nullptr)
    written = WriteBmp(argv[6], resultAlpha, targetWidth, targetHeight) && written;
  GlobalFree(result);
  GlobalFree(source);
  if (sourceAlpha != nullptr) {
    GlobalFree(sourceAlpha);
    GlobalFree(resultAlpha);
  }
  return written ? 0 : Fail("cannot write the result");
}
