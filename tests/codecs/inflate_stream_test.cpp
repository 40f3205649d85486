#include "codecs/inflate_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's own compressor at a level and strategy, in one stream.
Bytes Deflate(const Bytes &raw, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy);
  Bytes out(deflateBound(&z, static_cast<uLong>(raw.size())) + 16);
  z.next_in = const_cast<Bytef *>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What the stream inflates to, taken `take` bytes at a time from pieces of `pieceBytes`; nothing
// when it is refused or does not end.
std::optional<Bytes> Inflate(const Bytes &stream, size_t pieceBytes, size_t take) {
  std::vector<ByteSpan> pieces;
  for (size_t at = 0; at < stream.size(); at += pieceBytes)
    pieces.push_back(ByteSpan{stream.data() + at, std::min(pieceBytes, stream.size() - at)});
  MemoryPieces memory{pieces.data(), pieces.size(), 0, 0};
  // Room for a few takes past the history, so that the history moves to the front every few takes
  // rather than every one.
  const size_t capacity = kInflateHistoryBytes + 4 * take + 4096 + kInflateSlackBytes;
  Bytes window(capacity);
  auto state = std::make_unique<InflateStream>();
  if (!StartInflate(*state, MemoryPiecesSource(memory), window.data(), capacity))
    return std::nullopt;
  Bytes out;
  while (!InflateEnded(*state)) {
    if (!InflateAtLeast(*state, take))
      return std::nullopt;
    out.insert(out.end(), window.data() + state->start, window.data() + state->end);
    state->start = state->end;
  }
  return out;
}

Bytes Sample(const std::string &kind, size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes raw(size);
  for (size_t i = 0; i < size; ++i) {
    if (kind == "random")
      raw[i] = static_cast<uint8_t>(random());
    else if (kind == "zeros")
      raw[i] = 0;
    else if (kind == "text")
      raw[i] = static_cast<uint8_t>("the quick brown fox "[random() % 20]);
    else // runs and repeats at every distance, near and far
      raw[i] = i > 40000 && random() % 3 == 0 ? raw[i - 1 - random() % 40000]
               : random() % 5 == 0            ? static_cast<uint8_t>(random() % 7)
                                              : (i > 0 ? raw[i - 1] : 0);
  }
  return raw;
}

// Every kind of block zlib writes (stored, fixed and dynamic Huffman codes, runs), inputs split
// anywhere, and output taken a byte at a time up to whole windows: the bytes that went in.
TEST(InflateStreamTest, InflatesWhatZlibDeflates) {
  const struct {
    int level;
    int strategy;
  } settings[] = {{0, Z_DEFAULT_STRATEGY},
                  {1, Z_DEFAULT_STRATEGY},
                  {6, Z_DEFAULT_STRATEGY},
                  {9, Z_DEFAULT_STRATEGY},
                  {6, Z_FILTERED},
                  {6, Z_HUFFMAN_ONLY},
                  {6, Z_RLE},
                  {6, Z_FIXED}};
  uint32_t seed = 1;
  for (const char *kind : {"random", "zeros", "text", "mixed"})
    for (size_t size : {size_t{0}, size_t{1}, size_t{300}, size_t{70000}, size_t{300000}})
      for (const auto &setting : settings) {
        const Bytes raw = Sample(kind, size, seed++);
        const Bytes stream = Deflate(raw, setting.level, setting.strategy);
        for (size_t piece : {size_t{1}, size_t{7}, size_t{8192}, stream.size()})
          for (size_t take : {size_t{1}, size_t{1000}, size_t{262144}}) {
            // Byte-sized pieces and takes on the short streams only: they are slow under the
            // sanitizers, and cross every boundary there already.
            if ((piece < 8 || take == 1) && size > 70000)
              continue;
            const std::optional<Bytes> out = Inflate(stream, std::max<size_t>(piece, 1), take);
            ASSERT_TRUE(out.has_value())
                << kind << " " << size << " level " << setting.level << " strategy "
                << setting.strategy << " pieces of " << piece << ", " << take << " at a time";
            ASSERT_EQ(*out, raw) << kind << " " << size << " level " << setting.level
                                 << " strategy " << setting.strategy << " pieces of " << piece
                                 << ", " << take << " at a time";
          }
      }
}

// Long copies from every distance up to 40 bytes back (runs, overlapping patterns and words),
// each ending at every offset from the end of what is asked for, into a window of just the room
// it needs: the bytes that went in, and no write past the window (the sanitizers watch).
TEST(InflateStreamTest, CopiesStayInTheWindowsSlack) {
  std::mt19937 random(9);
  // Past the history's 32 KiB first, from where the window is as full as it may be.
  Bytes raw = Sample("random", kInflateHistoryBytes + 1000, 10);
  for (int round = 0; round < 3; ++round)
    for (size_t distance = 1; distance <= 40; ++distance) {
      for (size_t i = 0; i < distance + random() % 7; ++i)
        raw.push_back(static_cast<uint8_t>(random()));
      for (size_t i = 0; i < 600; ++i)
        raw.push_back(raw[raw.size() - distance]);
    }
  const Bytes stream = Deflate(raw, 9, Z_DEFAULT_STRATEGY);
  for (size_t take = 1; take <= 300; ++take) {
    std::vector<ByteSpan> pieces{ByteSpan{stream.data(), stream.size()}};
    MemoryPieces memory{pieces.data(), pieces.size(), 0, 0};
    const size_t capacity = kInflateHistoryBytes + take + kInflateSlackBytes;
    const auto window = std::make_unique<uint8_t[]>(capacity);
    auto state = std::make_unique<InflateStream>();
    ASSERT_TRUE(StartInflate(*state, MemoryPiecesSource(memory), window.get(), capacity));
    Bytes out;
    while (!InflateEnded(*state)) {
      ASSERT_TRUE(InflateAtLeast(*state, take)) << take << " at a time";
      out.insert(out.end(), window.get() + state->start, window.get() + state->end);
      state->start = state->end;
    }
    ASSERT_EQ(out, raw) << take << " at a time";
  }
}

// Blocks of the fixed codes after dynamic ones and dynamic ones after fixed ones, in one stream:
// each block decodes with its own codes.
TEST(InflateStreamTest, InflatesFixedAndDynamicBlocksInTurn) {
  const Bytes raw = Sample("text", 200000, 12);
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15, 8, Z_FIXED);
  Bytes stream(deflateBound(&z, static_cast<uLong>(raw.size())) + 4096);
  z.next_out = stream.data();
  z.avail_out = static_cast<uInt>(stream.size());
  const size_t part = raw.size() / 8;
  for (size_t i = 0; i < 8; ++i) {
    // deflateParams ends the block of the strategy before when it changes.
    deflateParams(&z, 6, i % 2 == 0 ? Z_FIXED : Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef *>(raw.data() + i * part);
    z.avail_in = static_cast<uInt>(i == 7 ? raw.size() - i * part : part);
    ASSERT_EQ(deflate(&z, i == 7 ? Z_FINISH : Z_NO_FLUSH), i == 7 ? Z_STREAM_END : Z_OK);
  }
  stream.resize(z.total_out);
  deflateEnd(&z);
  for (size_t piece : {size_t{7}, size_t{8192}, stream.size()}) {
    const std::optional<Bytes> out = Inflate(stream, piece, 4096);
    ASSERT_TRUE(out.has_value()) << "pieces of " << piece;
    EXPECT_EQ(*out, raw) << "pieces of " << piece;
  }
}

// Every prefix of a stream is refused (none of them is whole: the Adler-32 comes last), and so is
// every byte changed, but for the few changes that leave a stream that means the same.
TEST(InflateStreamTest, RefusesCutAndChangedStreams) {
  const Bytes raw = Sample("mixed", 50000, 3);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
    const Bytes stream = Deflate(raw, 6, strategy);
    for (size_t size = 0; size < stream.size(); size += 1 + size / 50)
      EXPECT_FALSE(
          Inflate(Bytes(stream.begin(), stream.begin() + static_cast<long>(size)), 4096, 1000)
              .has_value())
          << "cut to " << size;
    for (size_t at = 0; at < stream.size(); at += 1 + at / 100) {
      Bytes changed = stream;
      changed[at] ^= 0x04;
      const std::optional<Bytes> out = Inflate(changed, 4096, 1000);
      EXPECT_TRUE(!out.has_value() || *out == raw) << "changed at " << at;
    }
  }
}

// Random bytes behind a right zlib header, and zlib streams with random bytes written over part of
// them: never a read or write outside the window and the input (the sanitizers watch), and what
// zlib refuses is refused.
TEST(InflateStreamTest, RandomDamageIsRefusedAsZlibRefusesIt) {
  std::mt19937 random(11);
  const Bytes good = Deflate(Sample("mixed", 20000, 4), 6, Z_DEFAULT_STRATEGY);
  for (int i = 0; i < 3000; ++i) {
    Bytes stream;
    if (i % 2 == 0) {
      stream = {0x78, 0x9C};
      stream.resize(2 + random() % 600);
      for (size_t j = 2; j < stream.size(); ++j)
        stream[j] = static_cast<uint8_t>(random());
      // Half of them start a dynamic block, the others whatever the bits say.
      if (i % 4 == 0 && stream.size() > 2)
        stream[2] = static_cast<uint8_t>((stream[2] & ~6) | 4);
    } else {
      stream = good;
      const size_t at = 2 + random() % (stream.size() - 2);
      for (size_t j = at; j < std::min(stream.size(), at + 1 + random() % 8); ++j)
        stream[j] = static_cast<uint8_t>(random());
    }
    z_stream z{};
    inflateInit(&z);
    Bytes out(200000);
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const bool zlibTakes = inflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(z.total_out);
    inflateEnd(&z);
    const std::optional<Bytes> ours = Inflate(stream, 1 + random() % 5000, 1 + random() % 70000);
    EXPECT_EQ(ours.has_value(), zlibTakes) << "case " << i;
    if (ours.has_value() && zlibTakes) {
      EXPECT_EQ(*ours, out) << "case " << i;
    }
  }
}

// Hand-made streams that zlib refuses: each is refused here too.
TEST(InflateStreamTest, RefusesWhatZlibRefuses) {
  const Bytes empty = Deflate({}, 6, Z_DEFAULT_STRATEGY);
  const struct {
    const char *what;
    Bytes stream;
  } cases[] = {
      {"method 7", {0x77, 0x09, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"window of 64 KiB", {0x88, 0x1C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"header check wrong", {0x78, 0x9D, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"preset dictionary",
       {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
      // Block type 3 does not exist.
      {"block type 3", {0x78, 0x9C, 0x07, 0x00, 0x00, 0x00, 0x00, 0x01}},
      // A stored block whose length's complement is wrong.
      {"stored length", {0x78, 0x9C, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0x41, 0x00, 0x42, 0x00, 0x42}},
      // A fixed-code block copying from before the stream's start: length 3 at distance 1.
      {"copy before the start", {0x78, 0x9C, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01}},
  };
  for (const auto &c : cases) {
    EXPECT_FALSE(Inflate(c.stream, 4096, 1000).has_value()) << c.what;
    z_stream z{};
    inflateInit(&z);
    Bytes out(1000);
    z.next_in = const_cast<Bytef *>(c.stream.data());
    z.avail_in = static_cast<uInt>(c.stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_NE(inflate(&z, Z_FINISH), Z_STREAM_END) << c.what << ": zlib takes it";
    inflateEnd(&z);
  }
  EXPECT_TRUE(Inflate(empty, 4096, 1000).has_value());
}

} // namespace
