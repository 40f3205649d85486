// Feeds arbitrary bytes to the BMP decoder as a clipboard file, asking for alpha, and aborts on
// any outcome outside what the decoder promises (decoded_block_checks.h). The same bytes handed
// over in small pieces must decode to the same outcome, block for block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/decode_bmp.h"
#include "codecs/file_source.h"
#include "fuzz/decoded_block_checks.h"
#include "standin/reset_control.h"

namespace {

// Blocks up to this size are compared byte for byte.
constexpr SIZE_T kMostComparedBytes = SIZE_T{16} << 20;

// The same header and pixels; the rows' padding is left undefined and not compared.
bool SameBlocks(HGLOBAL a, HGLOBAL b) {
  if (a == nullptr || b == nullptr)
    return a == b;
  if (GlobalSize(a) != GlobalSize(b))
    return false;
  uint8_t *first = static_cast<uint8_t *>(GlobalLock(a));
  uint8_t *second = static_cast<uint8_t *>(GlobalLock(b));
  bool same = std::memcmp(first, second, kDibHeaderBytes) == 0;
  int32_t size[2];
  std::memcpy(size, first + 4, sizeof size);
  const size_t stride = static_cast<size_t>(DibStride(size[0]));
  const size_t rowBytes = static_cast<size_t>(size[0]) * 3;
  for (size_t y = 0; same && y < static_cast<size_t>(size[1]); ++y)
    same =
        std::memcmp(DibPixels(first) + y * stride, DibPixels(second) + y * stride, rowBytes) == 0;
  GlobalUnlock(a);
  GlobalUnlock(b);
  return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  StandinResetAll();
  // The blocks are only checked and compared, never drawn: filling their undefined bytes would be
  // time lost.
  StandinFillUndefinedBytes(false);
  DecodeFailure failure = DecodeFailure::kNone;
  HGLOBAL alpha = nullptr;
  HGLOBAL block = DecodeBmpToDib(data, size, &failure, &alpha);

  // Pieces of 1 to 13 bytes, the size chosen by the file's length. A large picture (a small file
  // of run-length data can declare one) is checked alone first, so that no more than its two
  // blocks are ever held; its pieces are then held to the same reason and size.
  const bool large = block != nullptr && GlobalSize(block) > kMostComparedBytes;
  const SIZE_T blockBytes = block != nullptr ? GlobalSize(block) : 0;
  const bool hadAlpha = alpha != nullptr;
  if (large) {
    CheckAndFree(block, failure, alpha);
    block = alpha = nullptr;
  }
  std::vector<ByteSpan> spans;
  const std::size_t every = size % 13 + 1;
  for (std::size_t at = 0; at < size; at += every)
    spans.push_back({data + at, every < size - at ? every : size - at});
  MemoryPieces pieces{spans.data(), spans.size(), 0, 0};
  DecodeFailure piecedFailure = DecodeFailure::kNone;
  HGLOBAL piecedAlpha = nullptr;
  HGLOBAL pieced = DecodeBmpToDib(MemoryPiecesSource(pieces), &piecedFailure, &piecedAlpha);
  Require(piecedFailure == failure, "pieces give the whole file's reason");
  if (large) {
    Require(pieced != nullptr && GlobalSize(pieced) == blockBytes &&
                (piecedAlpha != nullptr) == hadAlpha,
            "pieces give blocks of the whole file's size");
    CheckAndFree(pieced, piecedFailure, piecedAlpha);
    return 0;
  }
  Require(SameBlocks(pieced, block), "pieces give the whole file's colour block");
  Require(SameBlocks(piecedAlpha, alpha), "pieces give the whole file's alpha block");
  if (pieced != nullptr)
    GlobalFree(pieced);
  if (piecedAlpha != nullptr)
    GlobalFree(piecedAlpha);
  CheckAndFree(block, failure, alpha);
  return 0;
}
