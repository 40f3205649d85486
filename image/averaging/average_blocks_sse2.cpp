// Averaging in SSE2 for blocks of every width. A block's bytes are read in chunks of five pixels
// (15 bytes, so each byte lane keeps one channel: lane L holds channel L mod 3) with one 16-byte
// load per chunk and row; the loads are summed over the block's rows in 16-bit lanes, the lanes
// past the block dropped, and the five pixels of a chunk then added lane by lane.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/averaging/average_blocks.h"
#include "image/averaging/block_walk.h"
#include "image/build_rules.h"
#include "image/division/divide_by_count.h"
#include "image/division/divide_exactly.h"
#include "image/pixels/twelve_lanes_sse2.h"

namespace {

constexpr int32_t kChunkColumns = 5;
constexpr int32_t kChunkBytes = 3 * kChunkColumns;

// For a part of c columns, the 16-bit lanes 0 to 3c − 1 of the 16 bytes read at its start.
struct ColumnMasks {
  alignas(16) uint16_t lanes[kChunkColumns + 1][16];
};

constexpr ColumnMasks MakeColumnMasks() {
  ColumnMasks masks{};
  for (int columns = 0; columns <= kChunkColumns; ++columns)
    for (int lane = 0; lane < 16; ++lane)
      masks.lanes[columns][lane] = lane < 3 * columns ? 0xFFFF : 0;
  return masks;
}

constexpr ColumnMasks kColumnMasks = MakeColumnMasks();

// The 16 bytes of a chunk in 16-bit lanes.
struct Lanes16 {
  __m128i low, high;
};

inline void AddBytes(__m128i bytes, Lanes16 &sums) {
  const __m128i zero = _mm_setzero_si128();
  sums.low = _mm_add_epi16(sums.low, _mm_unpacklo_epi8(bytes, zero));
  sums.high = _mm_add_epi16(sums.high, _mm_unpackhi_epi8(bytes, zero));
}

// The 16 bytes at p; near the row's end only the bytes before `rowEnd` (the rest read as 0), so
// that no read leaves the row's pixel bytes.
template <bool NearRowEnd> inline __m128i LoadChunk(const uint8_t *p, const uint8_t *rowEnd) {
  if (NearRowEnd && rowEnd - p < 16) {
    alignas(16) uint8_t bytes[16] = {};
    std::memcpy(bytes, p, static_cast<size_t>(rowEnd - p));
    return _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
  }
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Lanes past a part of `columns` columns set to 0.
inline Lanes16 Masked(const Lanes16 &sums, int32_t columns) {
  const __m128i *mask = reinterpret_cast<const __m128i *>(kColumnMasks.lanes[columns]);
  return Lanes16{_mm_and_si128(sums.low, _mm_load_si128(mask)),
                 _mm_and_si128(sums.high, _mm_load_si128(mask + 1))};
}

// The channel sums of a masked chunk in 32-bit lanes 0–2 (lane 3 is not a sum), when each stays
// below 2^16: lane k + 6 and lane k + 12 onto lane k, then lane k + 3 onto lane k.
inline __m128i ChannelSums(const Lanes16 &sums) {
  const __m128i sixOn = _mm_or_si128(_mm_srli_si128(sums.low, 12), _mm_slli_si128(sums.high, 4));
  const __m128i evens = _mm_add_epi16(_mm_add_epi16(sums.low, sixOn), _mm_srli_si128(sums.high, 8));
  return _mm_unpacklo_epi16(_mm_add_epi16(evens, _mm_srli_si128(evens, 6)), _mm_setzero_si128());
}

// A block's columns: `whole` chunks of five, then `part` columns (0 to 5) read by one more load.
// Blocks of at most five columns are read as a part alone.
struct BlockColumns {
  int32_t whole, part;
};

inline BlockColumns ColumnsOf(int32_t columns, bool inChunks) {
  if (!inChunks)
    return BlockColumns{0, columns};
  return BlockColumns{columns / kChunkColumns, columns % kChunkColumns};
}

// One block of at most kMaxLaneCount pixels: no lane can reach 2^16. `toRowEnd` counts the bytes
// from `start` to the end of its row's pixels (read only near the row's end). Rows > 0 fixes the
// row count for the compiler.
template <int32_t Rows, bool NearRowEnd>
__m128i SmallBlockSums(const uint8_t *start, const BlockRows &rows, BlockColumns columns,
                       int32_t toRowEnd) {
  const __m128i zero = _mm_setzero_si128();
  Lanes16 whole{zero, zero}, part{zero, zero};
  const int32_t count = Rows > 0 ? Rows : rows.rows;
  for (int32_t y = 0; y < count; ++y, start += rows.stride) {
    const uint8_t *p = start, *rowEnd = start + toRowEnd;
    for (int32_t q = 0; q < columns.whole; ++q, p += kChunkBytes)
      AddBytes(LoadChunk<NearRowEnd>(p, rowEnd), whole);
    if (columns.part != 0)
      AddBytes(LoadChunk<NearRowEnd>(p, rowEnd), part);
  }
  const Lanes16 kept = Masked(whole, kChunkColumns), rest = Masked(part, columns.part);
  return ChannelSums(
      Lanes16{_mm_add_epi16(kept.low, rest.low), _mm_add_epi16(kept.high, rest.high)});
}

// Bytes from the start of a block's first row to the end of its row's pixels.
inline int32_t BytesToRowEnd(const BlockWalk &walk, const uint8_t *rowStart, int32_t rowBytes) {
  return static_cast<int32_t>(rowStart + rowBytes - walk.start);
}

// How the blocks are read: all at most five columns wide, or wider.
enum class BlockShape { kFiveColumns, kChunks };

template <BlockShape Shape, int32_t Rows, bool NearRowEnd>
__m128i BlockSums(const uint8_t *start, const BlockRows &rows, int32_t columns, int32_t toRowEnd) {
  return SmallBlockSums<Rows, NearRowEnd>(
      start, rows, ColumnsOf(columns, Shape == BlockShape::kChunks), toRowEnd);
}

// Stores the low 3 bytes of the 32-bit lanes 0–2 of `means`.
inline void StoreOne(__m128i means, uint8_t *out) {
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(means, means), means);
  const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
  std::memcpy(out, &pixel, 3);
}

// The blocks of target rows whose blocks all end at least 5 columns before the row's end can be
// read with whole 16-byte loads: the last byte such a block reads lies at most 12 bytes past its
// end. The number of such leading blocks, i with (i + 1) · srcW / dstW ≤ srcW − 5.
int32_t BlocksAwayFromRowEnd(const SourceRows &source, const TargetRows &target) {
  if (source.width <= 5)
    return 0;
  // (i + 1) · srcW < (srcW − 4) · dstW.
  const int64_t limit = (int64_t{source.width} - 4) * target.width;
  const int64_t blocks = (limit - 1) / source.width;
  return static_cast<int32_t>(blocks < target.width ? blocks : target.width);
}

// One target row of blocks of one shape and row count; built by the rule in build_rules.h.
template <BlockShape Shape, int32_t Rows>
GLIMVAR_ROW_LOOP void AverageSmallBlocksOfRow(const BlockRows &rows, BlockWalk walk,
                                              int32_t awayFromEnd, const uint8_t *rowStart,
                                              int32_t rowBytes, int32_t count, uint8_t *out) {
  const CountDivisor narrow = CountDivisorOf(rows.rows * walk.narrow);
  const CountDivisor wide = CountDivisorOf(rows.rows * (walk.narrow + 1));
  int32_t i = 0;
  for (; i + 4 <= awayFromEnd; i += 4, out += 12) {
    __m128i means[4];
    for (__m128i &mean : means) {
      const bool isWide = NextIsLonger(walk);
      const int32_t columns = walk.narrow + (isWide ? 1 : 0);
      mean = DivideByCount(BlockSums<Shape, Rows, false>(walk.start, rows, columns, rowBytes),
                           isWide ? wide : narrow);
      walk.start += 3 * columns;
    }
    StoreTwelveBytes(InMemoryOrder(means[0], means[1], means[2], means[3]), out);
  }
  for (; i < count; ++i, out += 3) {
    const bool isWide = NextIsLonger(walk);
    const int32_t columns = walk.narrow + (isWide ? 1 : 0);
    const __m128i sums = BlockSums<Shape, Rows, true>(walk.start, rows, columns,
                                                      BytesToRowEnd(walk, rowStart, rowBytes));
    StoreOne(DivideByCount(sums, isWide ? wide : narrow), out);
    walk.start += 3 * columns;
  }
}

// 32-bit sums of the 16 byte lanes of a chunk, filled from 16-bit lanes before those can reach
// 2^16: each 16-bit lane takes at most kAddsBeforeEmptying bytes of 255.
constexpr int32_t kAddsBeforeEmptying = 256;

struct Lanes32 {
  __m128i lanes[4];
};

inline void Empty(Lanes16 &whole, Lanes16 &part, int32_t partColumns, Lanes32 &into) {
  const Lanes16 kept = Masked(whole, kChunkColumns), rest = Masked(part, partColumns);
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_add_epi16(kept.low, rest.low), high = _mm_add_epi16(kept.high, rest.high);
  into.lanes[0] = _mm_add_epi32(into.lanes[0], _mm_unpacklo_epi16(low, zero));
  into.lanes[1] = _mm_add_epi32(into.lanes[1], _mm_unpackhi_epi16(low, zero));
  into.lanes[2] = _mm_add_epi32(into.lanes[2], _mm_unpacklo_epi16(high, zero));
  into.lanes[3] = _mm_add_epi32(into.lanes[3], _mm_unpackhi_epi16(high, zero));
  whole = part = Lanes16{zero, zero};
}

// One block of fewer than kLargestVectorBlock pixels, its mean stored as 3 bytes. Every 32-bit
// lane and every channel sum stays below 255 · 2^24 < 2^32.
template <bool NearRowEnd>
void AverageLargeBlock(const uint8_t *start, const BlockRows &rows, int32_t columns,
                       int32_t toRowEnd, uint8_t *out) {
  const BlockColumns chunks = ColumnsOf(columns, true);
  const __m128i zero = _mm_setzero_si128();
  Lanes16 whole{zero, zero}, part{zero, zero};
  Lanes32 sums{{zero, zero, zero, zero}};
  int32_t adds = 0;
  for (int32_t y = 0; y < rows.rows; ++y, start += rows.stride) {
    const uint8_t *p = start, *rowEnd = start + toRowEnd;
    for (int32_t q = 0; q < chunks.whole; ++q, p += kChunkBytes) {
      AddBytes(LoadChunk<NearRowEnd>(p, rowEnd), whole);
      if (++adds == kAddsBeforeEmptying) {
        Empty(whole, part, chunks.part, sums);
        adds = 0;
      }
    }
    if (chunks.part != 0) {
      AddBytes(LoadChunk<NearRowEnd>(p, rowEnd), part);
      if (++adds == kAddsBeforeEmptying) {
        Empty(whole, part, chunks.part, sums);
        adds = 0;
      }
    }
  }
  Empty(whole, part, chunks.part, sums);
  alignas(16) uint32_t lanes[16];
  for (int r = 0; r < 4; ++r)
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes) + r, sums.lanes[r]);
  const uint32_t count = static_cast<uint32_t>(rows.rows) * static_cast<uint32_t>(columns);
  const Reciprocal reciprocal = ReciprocalOf(count < kReciprocalLimit ? count : 1);
  for (int k = 0; k < 3; ++k) {
    const uint32_t sum = lanes[k] + lanes[k + 3] + lanes[k + 6] + lanes[k + 9] + lanes[k + 12];
    out[k] = static_cast<uint8_t>(count < kReciprocalLimit ? DivideExactly(sum, reciprocal)
                                                           : sum / count);
  }
}

// Walks the target rows: each row's blocks share their source rows y0 to y1 − 1.
template <typename RowFill>
void ForEachTargetRow(const SourceRows &source, const TargetRows &target, RowFill fill) {
  const int32_t narrow = source.width / target.width;
  const int32_t rowBytes = 3 * source.width;
  int64_t rowNumerator = 0;
  int32_t y0 = 0;
  for (int32_t j = 0; j < target.height; ++j) {
    rowNumerator += source.height;
    const int32_t y1 = static_cast<int32_t>(rowNumerator / target.height);
    const uint8_t *rowStart = SourceRow(source, y0);
    fill(BlockRows{source.stride, y1 - y0},
         BlockWalk{{0, narrow, source.width % target.width, target.width}, rowStart}, rowStart,
         rowBytes, TargetRow(target, j));
    y0 = y1;
  }
}

} // namespace

void AverageSmallBlocks(const SourceRows &source, const TargetRows &target) {
  const int32_t awayFromEnd = BlocksAwayFromRowEnd(source, target);
  const int32_t narrow = source.width / target.width;
  const int32_t widest = narrow + (source.width % target.width != 0 ? 1 : 0);
  ForEachTargetRow(source, target,
                   [&](const BlockRows &rows, BlockWalk walk, const uint8_t *rowStart,
                       int32_t rowBytes, uint8_t *out) {
                     if (widest <= kChunkColumns)
                       switch (rows.rows) {
                       case 2:
                         return AverageSmallBlocksOfRow<BlockShape::kFiveColumns, 2>(
                             rows, walk, awayFromEnd, rowStart, rowBytes, target.width, out);
                       case 3:
                         return AverageSmallBlocksOfRow<BlockShape::kFiveColumns, 3>(
                             rows, walk, awayFromEnd, rowStart, rowBytes, target.width, out);
                       case 4:
                         return AverageSmallBlocksOfRow<BlockShape::kFiveColumns, 4>(
                             rows, walk, awayFromEnd, rowStart, rowBytes, target.width, out);
                       default:
                         return AverageSmallBlocksOfRow<BlockShape::kFiveColumns, 0>(
                             rows, walk, awayFromEnd, rowStart, rowBytes, target.width, out);
                       }
                     else
                       AverageSmallBlocksOfRow<BlockShape::kChunks, 0>(
                           rows, walk, awayFromEnd, rowStart, rowBytes, target.width, out);
                   });
}

void AverageLargeBlocks(const SourceRows &source, const TargetRows &target) {
  const int32_t awayFromEnd = BlocksAwayFromRowEnd(source, target);
  ForEachTargetRow(source, target,
                   [&](const BlockRows &rows, BlockWalk walk, const uint8_t *rowStart,
                       int32_t rowBytes, uint8_t *out) {
                     for (int32_t i = 0; i < target.width; ++i, out += 3) {
                       const int32_t columns = walk.narrow + (NextIsLonger(walk) ? 1 : 0);
                       if (i < awayFromEnd)
                         AverageLargeBlock<false>(walk.start, rows, columns, rowBytes, out);
                       else
                         AverageLargeBlock<true>(walk.start, rows, columns,
                                                 BytesToRowEnd(walk, rowStart, rowBytes), out);
                       walk.start += 3 * columns;
                     }
                   });
}
