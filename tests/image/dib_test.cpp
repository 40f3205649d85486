#include "image/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_blocks.h"
#include "standin/fault_control.h"
#include "standin/memory_control.h"
#include "standin/messagebox_control.h"
#include "standin/trace.h"
#include "tests/support/standin_test.h"

namespace {

class DibTest : public StandinTest {};

void PutLittleEndian(std::vector<uint8_t> &bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The header as bytes: size, width, height, planes and bit count at their offsets, zero elsewhere.
std::vector<uint8_t> ExpectedHeader(int32_t width, int32_t height) {
  std::vector<uint8_t> header(108, 0);
  PutLittleEndian(header, 0, 108, 4);
  PutLittleEndian(header, 4, static_cast<uint32_t>(width), 4);
  PutLittleEndian(header, 8, static_cast<uint32_t>(height), 4);
  PutLittleEndian(header, 12, 1, 2);
  PutLittleEndian(header, 14, 24, 2);
  return header;
}

TEST(DibLayoutTest, StrideIsThreeBytesPerPixelRoundedUpToFour) {
  const struct {
    int32_t width, stride;
  } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {6, 20}, {640, 1920}, {4000, 12000}};
  for (const auto &c : cases)
    EXPECT_EQ(DibStride(c.width), c.stride) << "width " << c.width;
}

// Checked as the compiler evaluates it: 100000 × 100000 needs 30,000,000,108 bytes, and the
// largest sizes saturate instead of wrapping.
static_assert(DibBlockBytes(100000, 100000) == 30000000108);
static_assert(DibBlockBytes(INT32_MAX, INT32_MAX) == INT64_MAX);

TEST_F(DibTest, BlocksHaveExactlyHeaderPlusStrideTimesHeightBytes) {
  const struct {
    int32_t width, height;
    SIZE_T bytes;
  } cases[] = {{1, 1, 112}, {4, 2, 132}, {5, 3, 156}, {640, 480, 921708}, {4000, 4000, 48000108}};
  for (const auto &c : cases) {
    HGLOBAL block = AllocateDib(c.width, c.height);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), c.bytes) << c.width << " x " << c.height;
    GlobalFree(block);
  }
}

TEST_F(DibTest, HeaderHasSizeWidthHeightPlanesAndBitCountAndEveryOtherByteZero) {
  const struct {
    int32_t width, height;
  } cases[] = {{1, 1}, {5, 3}, {640, 480}, {4000, 1}, {1, 4000}};
  for (const auto &c : cases) {
    HGLOBAL block = AllocateDib(c.width, c.height);
    ASSERT_NE(block, nullptr);
    const std::vector<uint8_t> bytes = BlockBytes(block);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 108),
              ExpectedHeader(c.width, c.height))
        << c.width << " x " << c.height;
    GlobalFree(block);
  }
}

TEST_F(DibTest, HeaderIsWrittenWhileTheBlockIsHeaderSizedAndThePixelsAreNotCleared) {
  HGLOBAL block = AllocateDib(5, 3);
  ASSERT_NE(block, nullptr);

  const std::vector<std::string> expectedCalls = {"GlobalAlloc", "GlobalReAlloc"};
  EXPECT_EQ(StandinTraceLog(), expectedCalls);
  // One lock and its unlock, both on the first block while it held only the header; the
  // enlarged block lives under a new handle and was never locked.
  const std::vector<StandinLockEvent> &locks = StandinLockEvents();
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_TRUE(locks[0].locked);
  EXPECT_FALSE(locks[1].locked);
  EXPECT_EQ(locks[0].block, locks[1].block);
  EXPECT_EQ(locks[0].size, 108u);
  EXPECT_NE(locks[0].block, block);
  EXPECT_EQ(StandinLiveBlockCount(), 1);
  EXPECT_EQ(StandinLockedBlockCount(), 0);

  // The stand-in fills bytes that a reallocation adds without clearing them with 0xCD.
  const std::vector<uint8_t> bytes = BlockBytes(block);
  ASSERT_EQ(bytes.size(), 156u);
  for (size_t i = 108; i < bytes.size(); ++i)
    EXPECT_EQ(bytes[i], 0xCD) << "pixel area byte " << i - 108;
  EXPECT_TRUE(StandinMessageBoxes().empty());
}

TEST_F(DibTest, FailedFirstAllocationGivesNullAndObtainsNothing) {
  StandinFailEveryCall(StandinCall::GlobalAlloc);
  EXPECT_EQ(AllocateDib(640, 480), nullptr);
  EXPECT_EQ(StandinTraceLog(), std::vector<std::string>{"GlobalAlloc"});
  EXPECT_EQ(StandinLiveBlockCount(), 0);
  EXPECT_TRUE(StandinLockEvents().empty());
  EXPECT_TRUE(StandinMessageBoxes().empty());
}

TEST_F(DibTest, FailedEnlargementFreesTheHeaderBlockAndGivesNull) {
  StandinFailEveryCall(StandinCall::GlobalReAlloc);
  EXPECT_EQ(AllocateDib(640, 480), nullptr);
  const std::vector<std::string> expectedCalls = {"GlobalAlloc", "GlobalReAlloc", "GlobalFree"};
  EXPECT_EQ(StandinTraceLog(), expectedCalls);
  EXPECT_EQ(StandinLiveBlockCount(), 0);
  EXPECT_EQ(StandinLockedBlockCount(), 0);
  EXPECT_TRUE(StandinMessageBoxes().empty());
}

TEST_F(DibTest, SizesBeyondASigned32BitByteCountAreRefusedWithoutAllocating) {
  // Height 1: 715,827,845 pixels need 2,147,483,644 bytes, one more pixel 2,147,483,648.
  const struct {
    int32_t width, height;
  } refused[] = {{100000, 100000}, {715827846, 1}, {1, 536870885}, {INT32_MAX, INT32_MAX}};
  for (const auto &c : refused) {
    EXPECT_EQ(AllocateDib(c.width, c.height), nullptr) << c.width << " x " << c.height;
    EXPECT_TRUE(StandinTraceLog().empty()) << c.width << " x " << c.height;
  }
  // The largest sizes that fit are attempted; the stand-in's memory then runs out as a 32-bit
  // process would, and the header block is given back.
  for (const auto &c : {std::pair{715827845, 1}, std::pair{1, 536870884}}) {
    StandinClearTrace();
    EXPECT_EQ(AllocateDib(c.first, c.second), nullptr);
    const std::vector<std::string> expectedCalls = {"GlobalAlloc", "GlobalReAlloc", "GlobalFree"};
    EXPECT_EQ(StandinTraceLog(), expectedCalls) << c.first << " x " << c.second;
  }
  EXPECT_EQ(StandinLiveBlockCount(), 0);
}

} // namespace
