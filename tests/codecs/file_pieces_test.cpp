#include "codecs/background_decode.h"
#include "codecs/file_pieces.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "codecs/image_decoders.h"
#include "standin/memory_control.h"
#include "tests/codecs/bmp_files.h"
#include "tests/codecs/jpeg_files.h"
#include "tests/codecs/png_files.h"
#include "tests/support/blocks.h"
#include "tests/support/standin_test.h"

namespace {

// Pieces are heap copies whose release is counted; it frees them too, so that a piece never given
// back is also a leak the sanitizer reports.
std::atomic<int> gReleased{0};

void CountedFree(void *data) {
  ++gReleased;
  std::free(data);
}

FilePiece CountedPiece(const uint8_t *bytes, size_t size) {
  uint8_t *data = static_cast<uint8_t *>(std::malloc(std::max<size_t>(size, 1)));
  if (size != 0)
    std::memcpy(data, bytes, size);
  return FilePiece{data, size, CountedFree};
}

Bytes Numbered(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// The pieces a file is cut into: each `pieceBytes` long, the last what is left.
std::vector<std::pair<size_t, size_t>> Cuts(size_t fileBytes, size_t pieceBytes) {
  std::vector<std::pair<size_t, size_t>> cuts;
  for (size_t at = 0; at < fileBytes; at += pieceBytes)
    cuts.emplace_back(at, std::min(pieceBytes, fileBytes - at));
  return cuts;
}

class FilePiecesTest : public StandinTest {
protected:
  void SetUp() override {
    StandinTest::SetUp();
    gReleased = 0;
  }
};

TEST_F(FilePiecesTest, TheDecoderReadsThePiecesInOrderAndEachIsGivenBackOnce) {
  // Piece sizes, empty ones among them.
  const std::vector<std::vector<size_t>> layouts = {
      {10}, {1, 1, 1}, {0, 5, 0, 7, 0}, {3000, 1, 4096}, {0}, {},
  };
  for (const std::vector<size_t> &sizes : layouts) {
    size_t total = 0;
    for (size_t size : sizes)
      total += size;
    const Bytes file = Numbered(total);
    FilePieces pieces;
    size_t at = 0;
    for (size_t size : sizes) {
      EXPECT_TRUE(AddFilePiece(pieces, CountedPiece(file.data() + at, size)));
      at += size;
    }
    EndFilePieces(pieces);
    SourceReader reader = StartSourceReader(FilePiecesSource(pieces));
    Bytes read(total + 1);
    EXPECT_EQ(ReadSourceBytes(reader, read.data(), read.size()), total) << sizes.size();
    read.resize(total);
    EXPECT_EQ(read, file) << sizes.size() << " pieces";
    // The last piece read is given back at the take that finds the end.
    EXPECT_EQ(gReleased, static_cast<int>(sizes.size()));
    ByteSpan after;
    EXPECT_FALSE(reader.source.next(reader.source.context, &after));
    // No piece is taken after the end.
    EXPECT_FALSE(AddFilePiece(pieces, CountedPiece(file.data(), 0)));
    EXPECT_EQ(gReleased, static_cast<int>(sizes.size()) + 1);
    AbandonFilePieces(pieces);
    EXPECT_EQ(gReleased, static_cast<int>(sizes.size()) + 1);
    gReleased = 0;
  }
}

TEST_F(FilePiecesTest, TheReceiverHasRoomOnlyWhileFewerThanTheMostBytesWait) {
  struct Case {
    std::vector<size_t> queued;
    bool room;
  };
  const Case cases[] = {
      {{}, true},
      {{kMostQueuedPieceBytes - 1}, true},
      {{kMostQueuedPieceBytes / 2, kMostQueuedPieceBytes / 2 - 1}, true},
      {{kMostQueuedPieceBytes}, false},
      {{kMostQueuedPieceBytes / 2, kMostQueuedPieceBytes / 2}, false},
      {{kMostQueuedPieceBytes + 1}, false},
  };
  const Bytes file = Numbered(kMostQueuedPieceBytes + 1);
  for (const Case &c : cases) {
    FilePieces pieces;
    for (size_t size : c.queued)
      AddFilePiece(pieces, CountedPiece(file.data(), size));
    EXPECT_EQ(WaitForFilePieceRoom(pieces, 10), c.room) << c.queued.size() << " pieces";
    // A piece the decoder has taken no longer counts.
    ByteSpan piece;
    if (!c.queued.empty()) {
      ASSERT_TRUE(FilePiecesSource(pieces).next(&pieces, &piece));
      EXPECT_EQ(piece.size, c.queued[0]);
      const size_t left = c.queued.size() > 1 ? c.queued[1] : 0;
      EXPECT_EQ(WaitForFilePieceRoom(pieces, 10), left < kMostQueuedPieceBytes);
    }
    AbandonFilePieces(pieces);
    EXPECT_EQ(gReleased, static_cast<int>(c.queued.size()));
    gReleased = 0;
  }
}

TEST_F(FilePiecesTest, AbandoningGivesBackEveryPieceQueuedReadOrStillComing) {
  const Bytes file = Numbered(kMostQueuedPieceBytes);
  // How many pieces are queued, and how many of them the decoder has taken.
  struct Case {
    int queued;
    int taken;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{1, 1}, Case{5, 2}, Case{4, 4}}) {
    FilePieces pieces;
    for (int i = 0; i < c.queued; ++i)
      AddFilePiece(pieces, CountedPiece(file.data(), kMostQueuedPieceBytes / 4));
    ByteSpan piece;
    for (int i = 0; i < c.taken; ++i)
      ASSERT_TRUE(FilePiecesSource(pieces).next(&pieces, &piece));
    // Each take gives the piece before back.
    EXPECT_EQ(gReleased, std::max(c.taken - 1, 0));
    EXPECT_FALSE(FilePiecesAbandoned(pieces));
    AbandonFilePieces(pieces);
    EXPECT_EQ(gReleased, c.queued) << c.queued << " queued, " << c.taken << " taken";
    EXPECT_TRUE(FilePiecesAbandoned(pieces));
    // The receiver is let go at once, and what it still hands over is refused and given back.
    EXPECT_TRUE(WaitForFilePieceRoom(pieces, 0));
    EXPECT_FALSE(AddFilePiece(pieces, CountedPiece(file.data(), 100)));
    EXPECT_EQ(gReleased, c.queued + 1);
    EXPECT_FALSE(AddFilePieceCopy(pieces, file.data(), 100));
    EXPECT_FALSE(AddFilePieceCopy(pieces, file.data(), 0));
    gReleased = 0;
  }
}

// A decoder run on a file handed over in pieces of `pieceBytes` from this thread as the receiver
// does, waiting for room; the file is then ended. What it gave.
struct PiecedDecode {
  HGLOBAL block;
  HGLOBAL alpha;
};

PiecedDecode DecodeInPieces(ImageDecoder decoder, const Bytes &file, size_t pieceBytes,
                            bool wantsAlpha) {
  BackgroundDecode decode;
  EXPECT_TRUE(StartBackgroundDecode(decode, decoder, wantsAlpha));
  for (const auto &[at, size] : Cuts(file.size(), pieceBytes)) {
    EXPECT_TRUE(WaitForFilePieceRoom(decode.pieces, 10000));
    AddFilePieceCopy(decode.pieces, file.data() + at, size);
  }
  PiecedDecode decoded{nullptr, nullptr};
  decoded.block = FinishBackgroundDecode(decode, wantsAlpha ? &decoded.alpha : nullptr);
  return decoded;
}

Bytes BlockPixels(HGLOBAL block) {
  const int32_t width = static_cast<const BITMAPV4HEADER *>(GlobalLock(block))->bV4Width;
  const int32_t height = static_cast<const BITMAPV4HEADER *>(GlobalLock(block))->bV4Height;
  GlobalUnlock(block);
  GlobalUnlock(block);
  return PixelBytes(block, width, height);
}

// The decoder's blocks for the file whole in memory, as pixels; nothing when it refuses it.
std::optional<std::pair<Bytes, Bytes>> DecodeWhole(ImageDecoder decoder, const Bytes &file) {
  MemoryFile memory;
  HGLOBAL alpha = nullptr;
  HGLOBAL block = decoder(MemoryFileSource(memory, file.data(), file.size()), &alpha);
  if (block == nullptr)
    return std::nullopt;
  std::pair<Bytes, Bytes> pixels{BlockPixels(block),
                                 alpha != nullptr ? BlockPixels(alpha) : Bytes{}};
  GlobalFree(block);
  if (alpha != nullptr)
    GlobalFree(alpha);
  return pixels;
}

struct TypeFile {
  const char *name;
  ImageDecoder decoder;
  Bytes file;
};

std::vector<TypeFile> Files() {
  BmpFileParts bmp;
  bmp.width = 33;
  bmp.height = 21;
  bmp.pixels = Numbered(100 * 21); // rows of 99 bytes, padded to 100
  JpegKind jpeg;
  jpeg.width = 40;
  jpeg.height = 24;
  return {
      {"PNG, RGB", DecodePngFile,
       WritePngWithLibpng({2, 8, 61, 47, false, PNG_FILTER_PAETH, false, 300}, 3)},
      {"PNG, RGBA interlaced", DecodePngFile,
       WritePngWithLibpng({6, 8, 29, 31, true, PNG_ALL_FILTERS, false, 100}, 4)},
      {"BMP", DecodeBmpFile, MakeBmp(bmp)},
      {"JPEG", DecodeJpegFile, WriteJpeg(jpeg)},
  };
}

TEST_F(FilePiecesTest, AFileDecodedAsItsPiecesComeIsTheFileDecodedWhole) {
  for (const TypeFile &type : Files()) {
    const std::optional<std::pair<Bytes, Bytes>> whole = DecodeWhole(type.decoder, type.file);
    ASSERT_TRUE(whole.has_value()) << type.name;
    for (size_t pieceBytes : {size_t{1}, size_t{7}, size_t{4096}, type.file.size()}) {
      for (bool wantsAlpha : {false, true}) {
        PiecedDecode decoded = DecodeInPieces(type.decoder, type.file, pieceBytes, wantsAlpha);
        ASSERT_NE(decoded.block, nullptr) << type.name << " in pieces of " << pieceBytes;
        EXPECT_EQ(BlockPixels(decoded.block), whole->first) << type.name << ", " << pieceBytes;
        GlobalFree(decoded.block);
        EXPECT_EQ(decoded.alpha != nullptr, wantsAlpha && !whole->second.empty()) << type.name;
        if (decoded.alpha != nullptr) {
          EXPECT_EQ(BlockPixels(decoded.alpha), whole->second) << type.name << ", " << pieceBytes;
          GlobalFree(decoded.alpha);
        }
        EXPECT_EQ(StandinLiveBlockCount(), 0);
      }
    }
  }
}

TEST_F(FilePiecesTest, AFileWhosePiecesEndEarlyGivesNoBlock) {
  for (const TypeFile &type : Files()) {
    const size_t size = type.file.size();
    // Cut at its start, inside its header, halfway, and one byte short.
    for (size_t kept : {size_t{0}, size_t{20}, size / 2, size - 1}) {
      const Bytes cut(type.file.begin(), type.file.begin() + static_cast<ptrdiff_t>(kept));
      for (size_t pieceBytes : {size_t{5}, size_t{1000}}) {
        PiecedDecode decoded = DecodeInPieces(type.decoder, cut, pieceBytes, true);
        EXPECT_EQ(decoded.block, nullptr) << type.name << " cut to " << kept << " of " << size;
        EXPECT_EQ(decoded.alpha, nullptr) << type.name << " cut to " << kept;
        EXPECT_EQ(StandinLiveBlockCount(), 0) << type.name << " cut to " << kept;
      }
    }
  }
}

// Waits (5 s at most) until the decoder wants no more.
bool AwaitAbandoned(FilePieces &pieces) {
  for (int i = 0; i < 500 && !FilePiecesAbandoned(pieces); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return FilePiecesAbandoned(pieces);
}

// A decoder that refuses a file at its first bytes lets the receiver go at once; one that has a
// whole file still takes what follows it, passed over, until the reply ends, and keeps its block.
TEST_F(FilePiecesTest, ARefusalLetsTheReceiverGoAndAWholeFileTakesTheRest) {
  const Bytes png = Files()[0].file;
  {
    BackgroundDecode decode;
    ASSERT_TRUE(StartBackgroundDecode(decode, DecodePngFile, false));
    const Bytes notPng = Numbered(64);
    EXPECT_TRUE(AddFilePieceCopy(decode.pieces, notPng.data(), notPng.size()));
    ASSERT_TRUE(AwaitAbandoned(decode.pieces));
    EXPECT_TRUE(WaitForFilePieceRoom(decode.pieces, 0));
    EXPECT_FALSE(AddFilePiece(decode.pieces, CountedPiece(png.data(), 1000)));
    EXPECT_EQ(gReleased, 1);
    EXPECT_EQ(FinishBackgroundDecode(decode, nullptr), nullptr);
    gReleased = 0;
  }
  BackgroundDecode decode;
  ASSERT_TRUE(StartBackgroundDecode(decode, DecodePngFile, false));
  EXPECT_TRUE(AddFilePieceCopy(decode.pieces, png.data(), png.size()));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(AddFilePiece(decode.pieces, CountedPiece(png.data(), 1000)));
  HGLOBAL block = FinishBackgroundDecode(decode, nullptr);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(gReleased, 3);
  if (block != nullptr)
    GlobalFree(block);
  EXPECT_EQ(StandinLiveBlockCount(), 0);
  gReleased = 0;
}

TEST_F(FilePiecesTest, AReceiverThatStopsEarlyEndsTheDecoderWithoutABlock) {
  // The receiver's side gives up (a deadline, an owner gone) with pieces still queued.
  const Bytes png = Files()[0].file;
  BackgroundDecode decode;
  ASSERT_TRUE(StartBackgroundDecode(decode, DecodePngFile, true));
  for (const auto &[at, size] : Cuts(png.size() / 2, 100))
    AddFilePiece(decode.pieces, CountedPiece(png.data() + at, size));
  HGLOBAL alpha = reinterpret_cast<HGLOBAL>(uintptr_t{1});
  EXPECT_EQ(FinishBackgroundDecode(decode, &alpha), nullptr);
  EXPECT_EQ(alpha, nullptr);
  EXPECT_EQ(gReleased, static_cast<int>(Cuts(png.size() / 2, 100).size()));
  EXPECT_EQ(StandinLiveBlockCount(), 0);
}

} // namespace
