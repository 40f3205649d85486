#include "codecs/decode_png.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "codecs/png_chunks.h"
#include "codecs/png_row_batches.h"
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

// Where a row's pixels go: the colour block's and the alpha block's rows (bottom-up), and for an
// interlaced pass a row of its pixels to scatter.
struct RowTarget {
  const PngChunks *chunks;
  uint8_t colourTable[256 * 3];
  uint8_t alphaTable[256];
  uint8_t *pixels;
  uint8_t *alphaPixels; // null: no alpha wanted
  size_t stride;
  std::vector<uint8_t> passPixels;
};

void Scatter(const uint8_t *passPixels, const PngPass &pass, uint32_t width, uint8_t *out) {
  for (uint32_t i = 0; i < width; ++i)
    std::copy_n(passPixels + 3 * size_t{i}, 3,
                out + 3 * (size_t{pass.left} + size_t{i} * pass.across));
}

void StoreRow(RowTarget &target, const PngPass &pass, uint32_t y, const uint8_t *row,
              uint32_t width) {
  const PngHeader &header = target.chunks->header;
  const size_t rowAt = (header.height - 1 - y) * target.stride;
  if (pass.across == 1) {
    PngRowToBgr(header, target.colourTable, row, width, target.pixels + rowAt);
    if (target.alphaPixels != nullptr)
      PngRowToAlpha(*target.chunks, target.alphaTable, row, width, target.alphaPixels + rowAt);
    return;
  }
  PngRowToBgr(header, target.colourTable, row, width, target.passPixels.data());
  Scatter(target.passPixels.data(), pass, width, target.pixels + rowAt);
  if (target.alphaPixels != nullptr) {
    PngRowToAlpha(*target.chunks, target.alphaTable, row, width, target.passPixels.data());
    Scatter(target.passPixels.data(), pass, width, target.alphaPixels + rowAt);
  }
}

// Where the unfiltering is: the pass, the row in it, and the unfiltered row above.
struct RowCursor {
  int pass;
  uint32_t row;
  uint32_t width;
  size_t rowBytes;
  uint8_t *current;
  uint8_t *above;
};

// The batches the passes' rows are inflated in: whole rows (each with its filter byte), about
// kPngBatchBytes at a time, never across a pass's end.
std::vector<size_t> BatchesOf(const PngHeader &header, const PngPass *passes, int passCount) {
  std::vector<size_t> batches;
  for (int p = 0; p < passCount; ++p) {
    const uint32_t width = PassCount(header.width, passes[p].left, passes[p].across);
    const uint32_t height = PassCount(header.height, passes[p].top, passes[p].down);
    if (width == 0 || height == 0)
      continue;
    const size_t rowSize = 1 + static_cast<size_t>(PngRowBytes(header, width));
    const size_t batchRows = std::max<size_t>(1, kPngBatchBytes / rowSize);
    for (uint32_t j = 0; j < height; j += static_cast<uint32_t>(batchRows))
      batches.push_back(std::min<size_t>(batchRows, height - j) * rowSize);
  }
  return batches;
}

// Moves the cursor to the next pass with pixels, its row above zeros. False after the last.
bool NextPass(const PngHeader &header, const PngPass *passes, int passCount, RowCursor &cursor) {
  for (++cursor.pass; cursor.pass < passCount; ++cursor.pass) {
    const PngPass &pass = passes[cursor.pass];
    cursor.width = PassCount(header.width, pass.left, pass.across);
    if (cursor.width == 0 || PassCount(header.height, pass.top, pass.down) == 0)
      continue;
    cursor.row = 0;
    cursor.rowBytes = static_cast<size_t>(PngRowBytes(header, cursor.width));
    std::fill_n(cursor.above, cursor.rowBytes, 0);
    return true;
  }
  return false;
}

// Pictures whose rows inflate to at least this many bytes are inflated on a thread of their own:
// below it, starting the thread costs about what the overlap saves.
constexpr uint64_t kThreadFromBytes = 1 << 20;

// Inflates every pass's rows a batch at a time, unfilters each into a row of its own (the inflated
// bytes stay as they are: later copies of the stream read them) and stores its pixels. kNone, or
// why the rows are refused.
DecodeFailure DecodeRows(const PngChunks &chunks, FileSource imageData, const PngPass *passes,
                         int passCount, RowTarget &target) {
  const PngHeader &header = chunks.header;
  const size_t rowBytes = static_cast<size_t>(PngRowBytes(header, header.width));
  std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[2 * rowBytes]);
  if (rows == nullptr)
    return DecodeFailure::kNoMemory;
  const std::vector<size_t> batches = BatchesOf(header, passes, passCount);
  const bool onOwnThread = FilteredBytes(header, passes, passCount) >= kThreadFromBytes &&
                           1 + rowBytes <= kPngBatchBytes;
  const int step = PngFilterStep(header);
  target.passPixels.resize(header.interlaced ? size_t{header.width} * 3 : 0);
  RowCursor cursor{-1, 0, 0, 0, rows.get(), rows.get() + rowBytes};
  NextPass(header, passes, passCount, cursor);
  const auto take = [&](const uint8_t *batch) {
    const uint32_t height =
        PassCount(header.height, passes[cursor.pass].top, passes[cursor.pass].down);
    const size_t rowSize = 1 + cursor.rowBytes;
    const size_t batchRows =
        std::min<size_t>(std::max<size_t>(1, kPngBatchBytes / rowSize), height - cursor.row);
    const PngPass &pass = passes[cursor.pass];
    for (size_t r = 0; r < batchRows; ++r, batch += rowSize, ++cursor.row) {
      std::copy_n(batch + 1, cursor.rowBytes, cursor.current);
      if (!UnfilterPngRow(batch[0], cursor.current, cursor.above, cursor.rowBytes, step))
        return false;
      StoreRow(target, pass, pass.top + cursor.row * pass.down, cursor.current, cursor.width);
      std::swap(cursor.current, cursor.above);
    }
    if (cursor.row == height)
      NextPass(header, passes, passCount, cursor);
    return true;
  };
  return InflateInBatches(imageData, batches, onOwnThread, take);
}

HGLOBAL Fail(DecodeFailure reason, DecodeFailure *failure) {
  if (failure != nullptr)
    *failure = reason;
  return nullptr;
}

} // namespace

HGLOBAL DecodePngToDib(FileSource source, DecodeFailure *failure, HGLOBAL *alpha) {
  if (alpha != nullptr)
    *alpha = nullptr;
  PngChunks chunks;
  PngChunkReader chunkReader;
  const DecodeFailure read = StartPngChunks(chunkReader, source, chunks);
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
  // A file whose size is known can hold no more image data than its bytes after this point.
  const uint64_t fileBytes = source.mostBytes(source.context);
  if (fileBytes != 0) {
    const uint64_t after = chunkReader.reader.consumed + kPngBytesAfterImageData;
    const uint64_t imageDataBytes = fileBytes > after ? fileBytes - after : 0;
    // A file cut short is told as that, as when its rows break off.
    if (FilteredBytes(header, passes, passCount) > imageDataBytes * kMostInflation) {
      const DecodeFailure rest = FinishPngChunks(chunkReader);
      return Fail(rest != DecodeFailure::kNone ? rest : DecodeFailure::kTooLarge, failure);
    }
  }

  // Both blocks before any row, so that a picture memory cannot hold fails before the work.
  HGLOBAL block = AllocateDib(width, height);
  if (block == nullptr)
    return Fail(DecodeFailure::kNoMemory, failure);
  HGLOBAL alphaBlock = wantsAlpha ? AllocateDib(width, height) : nullptr;
  if (wantsAlpha && alphaBlock == nullptr) {
    GlobalFree(block);
    return Fail(DecodeFailure::kNoMemory, failure);
  }
  RowTarget target;
  target.chunks = &chunks;
  MakePngColourTable(chunks, target.colourTable);
  MakePngAlphaTable(chunks, target.alphaTable);
  target.pixels = DibPixels(GlobalLock(block));
  target.alphaPixels = alphaBlock != nullptr ? DibPixels(GlobalLock(alphaBlock)) : nullptr;
  target.stride = static_cast<size_t>(DibStride(width));
  DecodeFailure decoded =
      DecodeRows(chunks, PngImageDataSource(chunkReader), passes, passCount, target);
  // The file's own structure is told first: rows that broke off where the file was cut short are
  // its truncation.
  const DecodeFailure rest = FinishPngChunks(chunkReader);
  if (rest != DecodeFailure::kNone)
    decoded = rest;
  GlobalUnlock(block);
  if (alphaBlock != nullptr)
    GlobalUnlock(alphaBlock);
  if (decoded != DecodeFailure::kNone) {
    GlobalFree(block);
    if (alphaBlock != nullptr)
      GlobalFree(alphaBlock);
    return Fail(decoded, failure);
  }
  if (failure != nullptr)
    *failure = DecodeFailure::kNone;
  if (alpha != nullptr)
    *alpha = alphaBlock;
  return block;
}

HGLOBAL DecodePngToDib(const uint8_t *data, size_t size, DecodeFailure *failure, HGLOBAL *alpha) {
  MemoryFile file;
  return DecodePngToDib(MemoryFileSource(file, data, size), failure, alpha);
}

HGLOBAL DecodePngToDib(const uint8_t *data, size_t size) {
  return DecodePngToDib(data, size, nullptr, nullptr);
}
