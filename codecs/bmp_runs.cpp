#include "codecs/bmp_runs.h"

#include <algorithm>
#include <cstring>

#include "codecs/bmp_format.h"

namespace {

// The escapes that follow a zero count: end of line, end of bitmap, delta; larger values start an
// absolute run of that many pixels.
constexpr uint8_t kEndOfLine = 0;
constexpr uint8_t kEndOfBitmap = 1;
constexpr uint8_t kDelta = 2;

struct RunState {
  const BmpLayout &layout;
  const BmpColourTable &table;
  SourceReader &reader;
  uint8_t *pixels;
  size_t stride;
  uint64_t encodedLeft; // of the run-length data, not yet read
  int64_t x = 0;
  int64_t y = 0; // from the bottom row
  // The row's pixels left of this column stay drawn whatever follows; those from here to x are
  // taken back when the data end before an escape closes them.
  int64_t drawnTo = 0;
  bool truncated = false; // the file ended inside its run-length data
};

void PutPixel(RunState &state, int64_t x, uint32_t index) {
  uint8_t *row = state.pixels + static_cast<size_t>(state.y) * state.stride;
  PutPaletteColour(state.table, index, row + static_cast<size_t>(x) * 3);
}

// An encoded run: count pixels of one index (RLE8), or of two alternating ones (RLE4).
void EncodedRun(RunState &state, uint32_t count, uint8_t value) {
  const int64_t end = std::min<int64_t>(state.x + count, state.layout.width);
  const bool four = state.layout.compression == kBmpRle4;
  for (int64_t x = state.x; x < end; ++x) {
    const bool high = (x - state.x) % 2 == 0;
    PutPixel(state, x, four ? (high ? value >> 4 : value & 0x0F) : value);
  }
  state.x += count;
}

// An absolute run: count indexes, one a byte (RLE8) or two a byte, high nibble first (RLE4).
void AbsoluteRun(RunState &state, uint32_t count, const uint8_t *indexes) {
  const int64_t end = std::min<int64_t>(state.x + count, state.layout.width);
  const bool four = state.layout.compression == kBmpRle4;
  for (int64_t x = state.x; x < end; ++x) {
    const int64_t i = x - state.x;
    const uint8_t byte = indexes[four ? i / 2 : i];
    PutPixel(state, x, four ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
  }
  state.x += count;
}

// The next `count` bytes of the run-length data; false when the file ends inside them.
bool ReadEncoded(RunState &state, uint8_t *to, size_t count) {
  state.encodedLeft -= count;
  if (ReadSourceBytes(state.reader, to, count) == count)
    return true;
  state.truncated = true;
  return false;
}

// Runs until the end of the bitmap or of the picture: true; false when the data end first (or
// the file, which `truncated` then tells).
bool ExpandUntilEnd(RunState &state) {
  const BmpLayout &layout = state.layout;
  // An absolute run's indexes: at most 255, a byte each.
  uint8_t indexes[255];
  while (state.encodedLeft >= 2) {
    uint8_t pair[2];
    if (!ReadEncoded(state, pair, 2))
      return false;
    const uint8_t count = pair[0];
    const uint8_t code = pair[1];
    if (count != 0) {
      EncodedRun(state, count, code);
      continue;
    }
    if (code == kEndOfBitmap)
      return true;
    state.drawnTo = state.x;
    if (code == kEndOfLine) {
      state.x = state.drawnTo = 0;
      if (++state.y >= layout.height)
        return true;
      continue;
    }
    if (code == kDelta) {
      if (state.encodedLeft < 2)
        return true;
      uint8_t delta[2];
      if (!ReadEncoded(state, delta, 2))
        return false;
      state.x += delta[0];
      state.y += delta[1];
      state.drawnTo = state.x;
      if (state.y >= layout.height)
        return true;
      continue;
    }
    // The indexes of an absolute run, padded to a whole number of 16-bit words.
    const size_t bytes = layout.compression == kBmpRle4 ? (code + 1u) / 2 : code;
    if (state.encodedLeft < bytes)
      return false;
    if (!ReadEncoded(state, indexes, bytes))
      return false;
    AbsoluteRun(state, code, indexes);
    const size_t padding = std::min<uint64_t>(bytes % 2, state.encodedLeft);
    if (!ReadEncoded(state, indexes, padding))
      return false;
  }
  return false;
}

} // namespace

DecodeFailure ExpandBmpRuns(SourceReader &reader, const BmpLayout &layout,
                            const BmpColourTable &table, uint8_t *pixels, size_t stride) {
  std::memset(pixels, 0, stride * static_cast<size_t>(layout.height));
  RunState state{layout, table, reader, pixels, stride, layout.encodedBytes};
  const bool ended = ExpandUntilEnd(state);
  if (state.truncated)
    return DecodeFailure::kTruncated;
  if (!ended && state.y < layout.height) {
    const int64_t from = std::min<int64_t>(state.drawnTo, layout.width);
    const int64_t to = std::min<int64_t>(state.x, layout.width);
    if (from < to)
      std::memset(pixels + static_cast<size_t>(state.y) * stride + static_cast<size_t>(from) * 3, 0,
                  static_cast<size_t>(to - from) * 3);
  }
  // The file holds every byte its run-length data declare, drawn or not.
  return SkipSourceBytes(reader, state.encodedLeft) ? DecodeFailure::kNone
                                                    : DecodeFailure::kTruncated;
}
