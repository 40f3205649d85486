#include "codecs/decode_png.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include <libdeflate.h>

#include "codecs/png_chunks.h"
#include "codecs/png_rows.h"
#include "image/dib.h"

namespace {

// Where a pass of the picture's pixels starts and how far apart its pixels are.
struct PngPass {
  uint32_t left;
  uint32_t top;
  uint32_t across;
  uint32_t down;
};

constexpr PngPass kWholePicture[1] = {{0, 0, 1, 1}};
constexpr PngPass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Deflate turns one byte into at most 1032: two one-bit codes for a 258-byte copy. A stream
// shorter than its output divided by that cannot be complete.
constexpr uint64_t kMostInflation = 1032;

uint32_t PassCount(uint32_t size, uint32_t start, uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

// Bytes the zlib stream inflates to: every pass's rows, each with its filter byte.
uint64_t FilteredBytes(const PngHeader &header, const PngPass *passes, int passCount) {
  uint64_t bytes = 0;
  for (int p = 0; p < passCount; ++p) {
    const uint32_t width = PassCount(header.width, passes[p].left, passes[p].across);
    const uint32_t height = PassCount(header.height, passes[p].top, passes[p].down);
    if (width > 0 && height > 0)
      bytes += uint64_t{height} * (1 + PngRowBytes(header, width));
  }
  return bytes;
}

// Inflates the IDAT chunks' zlib stream into exactly `size` bytes, its Adler-32 checked.
bool Inflate(const PngChunks &chunks, uint8_t *out, size_t size) {
  const uint8_t *stream = chunks.imageData[0].data;
  std::vector<uint8_t> joined;
  if (chunks.imageData.size() > 1) {
    joined.reserve(chunks.imageDataBytes);
    for (const PngSpan &span : chunks.imageData)
      joined.insert(joined.end(), span.data, span.data + span.size);
    stream = joined.data();
  }
  libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
  if (inflater == nullptr)
    return false;
  const libdeflate_result result =
      libdeflate_zlib_decompress(inflater, stream, chunks.imageDataBytes, out, size, nullptr);
  libdeflate_free_decompressor(inflater);
  return result == LIBDEFLATE_SUCCESS;
}

// Unfilters the rows of every pass in place and stores their pixels into the block's bottom-up
// rows, and their alpha into the alpha block's when there is one. False when a row names a filter
// that does not exist.
bool StoreRows(const PngChunks &chunks, const PngPass *passes, int passCount, uint8_t *filtered,
               uint8_t *pixels, uint8_t *alphaPixels) {
  const PngHeader &header = chunks.header;
  const size_t stride = static_cast<size_t>(DibStride(static_cast<int32_t>(header.width)));
  const int step = PngFilterStep(header);
  uint8_t table[256 * 3];
  MakePngColourTable(chunks, table);
  uint8_t alphaTable[256];
  MakePngAlphaTable(chunks, alphaTable);
  const std::vector<uint8_t> zeros(PngRowBytes(header, header.width), 0);
  std::vector<uint8_t> passRow;
  std::vector<uint8_t> passAlpha;
  for (int p = 0; p < passCount; ++p) {
    const PngPass &pass = passes[p];
    const uint32_t width = PassCount(header.width, pass.left, pass.across);
    const uint32_t height = PassCount(header.height, pass.top, pass.down);
    if (width == 0 || height == 0)
      continue;
    const size_t rowBytes = static_cast<size_t>(PngRowBytes(header, width));
    if (pass.across > 1) {
      passRow.resize(size_t{width} * 3);
      passAlpha.resize(size_t{width} * 3);
    }
    const uint8_t *previous = zeros.data();
    for (uint32_t j = 0; j < height; ++j) {
      uint8_t *row = filtered + 1;
      if (!UnfilterPngRow(filtered[0], row, previous, rowBytes, step))
        return false;
      const uint32_t y = pass.top + j * pass.down;
      const size_t rowAt = (header.height - 1 - y) * stride;
      uint8_t *out = pixels + rowAt;
      uint8_t *alphaOut = alphaPixels != nullptr ? alphaPixels + rowAt : nullptr;
      if (pass.across == 1) {
        PngRowToBgr(header, table, row, width, out);
        if (alphaOut != nullptr)
          PngRowToAlpha(chunks, alphaTable, row, width, alphaOut);
      } else {
        PngRowToBgr(header, table, row, width, passRow.data());
        for (uint32_t i = 0; i < width; ++i)
          std::copy_n(passRow.data() + 3 * size_t{i}, 3,
                      out + 3 * (size_t{pass.left} + size_t{i} * pass.across));
        if (alphaOut != nullptr) {
          PngRowToAlpha(chunks, alphaTable, row, width, passAlpha.data());
          for (uint32_t i = 0; i < width; ++i)
            std::copy_n(passAlpha.data() + 3 * size_t{i}, 3,
                        alphaOut + 3 * (size_t{pass.left} + size_t{i} * pass.across));
        }
      }
      previous = row;
      filtered += 1 + rowBytes;
    }
  }
  return true;
}

HGLOBAL Fail(DecodeFailure reason, DecodeFailure *failure) {
  if (failure != nullptr)
    *failure = reason;
  return nullptr;
}

} // namespace

HGLOBAL DecodePngToDib(const uint8_t *data, size_t size, DecodeFailure *failure, HGLOBAL *alpha) {
  if (alpha != nullptr)
    *alpha = nullptr;
  PngChunks chunks;
  const DecodeFailure read = ReadPngChunks(data, size, chunks);
  if (read != DecodeFailure::kNone)
    return Fail(read, failure);
  const PngHeader &header = chunks.header;
  const int32_t width = static_cast<int32_t>(header.width);
  const int32_t height = static_cast<int32_t>(header.height);
  const bool wantsAlpha = alpha != nullptr && PngHasAlpha(chunks);
  if (DibBlockBytes(width, height) > INT32_MAX)
    return Fail(DecodeFailure::kTooLarge, failure);
  const PngPass *passes = header.interlaced ? kAdam7 : kWholePicture;
  const int passCount = header.interlaced ? 7 : 1;
  const uint64_t filteredBytes = FilteredBytes(header, passes, passCount);
  if (filteredBytes > chunks.imageDataBytes * kMostInflation)
    return Fail(DecodeFailure::kTooLarge, failure);

  std::unique_ptr<uint8_t[]> filtered(new (std::nothrow) uint8_t[filteredBytes]);
  if (filtered == nullptr)
    return Fail(DecodeFailure::kNoMemory, failure);
  if (!Inflate(chunks, filtered.get(), filteredBytes))
    return Fail(DecodeFailure::kCorrupt, failure);
  HGLOBAL block = AllocateDib(width, height);
  if (block == nullptr)
    return Fail(DecodeFailure::kNoMemory, failure);
  HGLOBAL alphaBlock = wantsAlpha ? AllocateDib(width, height) : nullptr;
  if (wantsAlpha && alphaBlock == nullptr) {
    GlobalFree(block);
    return Fail(DecodeFailure::kNoMemory, failure);
  }
  uint8_t *alphaPixels = alphaBlock != nullptr ? DibPixels(GlobalLock(alphaBlock)) : nullptr;
  const bool stored = StoreRows(chunks, passes, passCount, filtered.get(),
                                DibPixels(GlobalLock(block)), alphaPixels);
  GlobalUnlock(block);
  if (alphaBlock != nullptr)
    GlobalUnlock(alphaBlock);
  if (!stored) {
    GlobalFree(block);
    if (alphaBlock != nullptr)
      GlobalFree(alphaBlock);
    return Fail(DecodeFailure::kCorrupt, failure);
  }
  if (failure != nullptr)
    *failure = DecodeFailure::kNone;
  if (alpha != nullptr)
    *alpha = alphaBlock;
  return block;
}

HGLOBAL DecodePngToDib(const uint8_t *data, size_t size) {
  return DecodePngToDib(data, size, nullptr, nullptr);
}
