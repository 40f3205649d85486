#include "codecs/deflate_segment.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codecs/huffman_code.h"

namespace {

using Bytes = std::vector<uint8_t>;

// zlib inflating a raw deflate stream; nothing unless the stream ends with its final block
// exactly at its last byte.
std::optional<Bytes> Inflate(const Bytes &stream, size_t expected) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK)
    return std::nullopt;
  Bytes out(expected + 1);
  z.next_in = const_cast<Bytef *>(stream.data());
  z.avail_in = uInt(stream.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int status = inflate(&z, Z_FINISH);
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  if (!whole)
    return std::nullopt;
  return out;
}

// Segments deflated one by one and laid end to end, as the PNG encoder does.
Bytes DeflateInSegments(const Bytes &data, size_t segmentBytes, size_t rowDistance) {
  Bytes stream;
  for (size_t at = 0; at < data.size(); at += segmentBytes) {
    const size_t size = std::min(segmentBytes, data.size() - at);
    Bytes in(data.begin() + long(at), data.begin() + long(at + size));
    in.resize(size + 8);
    std::vector<uint32_t> tokens(DeflateSegmentTokens(size));
    Bytes out(DeflateSegmentBound(size));
    const size_t written = DeflateSegment(in.data(), size, rowDistance, at + size == data.size(),
                                          tokens.data(), out.data());
    EXPECT_LE(written, out.size());
    stream.insert(stream.end(), out.begin(), out.begin() + long(written));
  }
  return stream;
}

struct SegmentCase {
  std::string name;
  Bytes data;
  size_t segmentBytes;
  size_t rowDistance;
};

Bytes Repeated(const Bytes &part, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Noise(size_t size, uint32_t seed, uint32_t spread) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (uint8_t &b : out)
    b = static_cast<uint8_t>(random() % spread);
  return out;
}

// Runs longer than a match, rows repeated at the farthest distance a match reaches and beyond
// it, a run and a row match of every length near the shortest, noise in stored blocks longer
// than one, and segments of every size from a byte up.
TEST(DeflateSegmentTest, ZlibInflatesSegmentsLaidEndToEnd) {
  std::vector<SegmentCase> cases = {
      {"one byte", {7}, 1, 0},
      {"zeros", Bytes(100000, 0), 30000, 0},
      {"a run after a literal", Repeated({9, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 999), 4096, 0},
      {"farthest rows", Repeated(Noise(32768, 1, 256), 5), 70000, 32768},
      {"rows beyond reach", Repeated(Noise(32769, 2, 256), 4), 70000, 32769},
      {"short rows", Repeated(Noise(13, 3, 4), 3000), 1000, 13},
      {"stored noise", Noise(200000, 4, 256), 150000, 0},
      {"small values", Noise(100000, 5, 5), 100000, 40},
      {"every segment size", Noise(5000, 6, 3), 1, 0},
      {"segments of seven", Noise(5000, 7, 2), 7, 3},
  };
  Bytes lengths;
  for (uint8_t length = 1; length < 20; ++length) {
    lengths.insert(lengths.end(), length, 0x55);
    lengths.push_back(length);
  }
  cases.push_back({"runs near the shortest", Repeated(lengths, 50), 65536, 0});
  for (const SegmentCase &c : cases) {
    const Bytes stream = DeflateInSegments(c.data, c.segmentBytes, c.rowDistance);
    const std::optional<Bytes> back = Inflate(stream, c.data.size());
    ASSERT_TRUE(back.has_value()) << c.name;
    EXPECT_TRUE(*back == c.data) << c.name;
  }
}

// Repeats deflate to much less than they are: runs and rows are found.
TEST(DeflateSegmentTest, RunsAndRowsShrink) {
  EXPECT_LT(DeflateInSegments(Bytes(100000, 3), 100000, 0).size(), 1000u);
  EXPECT_LT(DeflateInSegments(Repeated(Noise(1000, 8, 256), 100), 100000, 1000).size(), 3000u);
}

struct LengthCase {
  std::string name;
  std::vector<uint32_t> frequencies;
  int maxLength;
};

std::vector<uint32_t> Fibonacci(int count) {
  std::vector<uint32_t> f = {1, 1};
  while (int(f.size()) < count)
    f.push_back(f[f.size() - 1] + f[f.size() - 2]);
  return f;
}

// Codes must stay within their limit and be complete, or inflaters refuse them; skewed
// frequencies (Fibonacci) would make codes of 20 and more bits unlimited.
TEST(HuffmanCodeTest, LimitedCompletePrefixCodes) {
  std::vector<uint32_t> sparse(286, 0);
  sparse[0] = 100000;
  sparse[256] = 1;
  sparse[285] = 3;
  std::vector<uint32_t> oneBig(286, 1);
  oneBig[17] = 1u << 30;
  const LengthCase cases[] = {
      {"uniform", std::vector<uint32_t>(286, 5), 15},
      {"fibonacci", Fibonacci(30), 15},
      {"fibonacci code lengths", Fibonacci(19), 7},
      {"sparse", sparse, 15},
      {"one dominant", oneBig, 15},
      {"one symbol", {0, 0, 4, 0}, 15},
      {"no symbol", {0, 0, 0}, 7},
      {"two", {1, 1000000}, 7},
  };
  for (const LengthCase &c : cases) {
    const int count = int(c.frequencies.size());
    std::vector<uint8_t> lengths(count);
    BuildHuffmanLengths(c.frequencies.data(), count, c.maxLength, lengths.data());
    uint64_t kraft = 0;
    int used = 0;
    for (int s = 0; s < count; ++s) {
      EXPECT_LE(lengths[s], c.maxLength) << c.name;
      if (c.frequencies[s] != 0) {
        EXPECT_GT(lengths[s], 0) << c.name << " symbol " << s;
      }
      if (lengths[s] != 0) {
        kraft += uint64_t(1) << (15 - lengths[s]);
        ++used;
      }
    }
    EXPECT_GE(used, 2) << c.name;
    EXPECT_EQ(kraft, uint64_t(1) << 15) << c.name;
    // No code is the start of another (codes are sent first bit lowest).
    std::vector<uint16_t> codes(count);
    BuildHuffmanCodes(lengths.data(), count, codes.data());
    for (int a = 0; a < count; ++a)
      for (int b = 0; b < count; ++b)
        if (a != b && lengths[a] != 0 && lengths[a] <= lengths[b]) {
          EXPECT_NE(codes[a], codes[b] & ((1u << lengths[a]) - 1))
              << c.name << ": " << a << " starts " << b;
        }
  }
}

} // namespace
