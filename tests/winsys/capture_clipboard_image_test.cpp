/*
 * Tests CaptureClipboardImage against a simulated clipboard that records the calls made to it.
 * Each case arranges the contents through the Standin functions, clears the trace so that only the
 * capture's calls are in it, captures, and then checks four things: the returned block, the order
 * of calls, the report box if one is due, and that nothing stays held or changed. The packed DIBs
 * are built byte by byte to their exact length, so a case can remove a known number of bytes and
 * know which part is incomplete.
 */
#include "winsys/capture_clipboard_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <utility>

#include "image/dib.h"
#include "tests/winsys/winsys_fixture.h"

namespace {

using CallList = std::vector<std::string>;

class CaptureClipboardImageTest : public WinsysTest {};

// The block's pixel (x, y from the top) as 0xRRGGBB.
uint32_t BlockPixel(HGLOBAL block, int32_t width, int32_t height, int32_t x, int32_t y) {
  // The pointer is good only while the block is locked, so the pixel is copied out before
  // GlobalUnlock. Rows lie bottom first and bytes blue first: in a block of height 2, pixel (0, 0)
  // starts one stride in, and the bytes 33 22 11 come back as 0x112233.
  const uint8_t *pixels = DibPixels(GlobalLock(block));
  const uint8_t *p = pixels + static_cast<std::size_t>(height - 1 - y) * DibStride(width) + 3 * x;
  const uint32_t rgb = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  GlobalUnlock(block);
  return rgb;
}

// The values are raw pixels: palette indices at 8 bits, packed channels at 16. The expected
// colours are 0xRRGGBB at every depth.
struct DepthCase {
  int depth;
  std::vector<uint32_t> values; // 3 x 2, top-down, in the bitmap's own format
  std::vector<RGBQUAD> palette;
  std::vector<uint32_t> expectedRgb; // top-down
};

TEST_F(CaptureClipboardImageTest, ConvertsEveryDepthIntoBottomUp24BitRowsAndLeavesTheClipboard) {
  const uint32_t white = 0xFFFFFF;
  // Palette entries are written blue, green, red, so {30, 20, 10, 0} is 0x0A141E. At 16 bits,
  // 0x8410 holds red 16, green 32 and blue 16; repeating the top bits gives 0x84, 0x82 and 0x84,
  // hence 0x848284, which plain shifting would not give.
  const std::vector<DepthCase> cases = {
      {1, {1, 0, 1, 0, 1, 1}, {}, {white, 0, white, 0, white, white}},
      {8,
       {2, 0, 1, 3, 3, 0},
       {{30, 20, 10, 0}, {50, 100, 200, 0}, {128, 255, 0, 0}, {7, 7, 9, 0}},
       {0x00FF80, 0x0A141E, 0xC86432, 0x090707, 0x090707, 0x0A141E}},
      // 5-6-5 channels widened by repeating their top bits.
      {16,
       {0xF800, 0x07E0, 0x001F, 0x8410, 0x0000, 0xFFFF},
       {},
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848284, 0, white}},
      {24,
       {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203},
       {},
       {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203}},
      // The fourth byte of a 32-bit pixel is not colour.
      {32,
       {0xAB112233, 0xFF445566, 0x00778899, 0x12AABBCC, 0xEEDDEEFF, 0x01010203},
       {},
       {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203}},
  };
  for (const DepthCase &c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    Restart();
    HBITMAP source = StandinCreateBitmap(3, 2, c.depth, c.values, c.palette);
    ASSERT_NE(source, nullptr);
    StandinPutClipboardBitmap(source);
    StandinPutClipboardText("also here");

    const DWORD sequenceBefore = GetClipboardSequenceNumber();
    // Cleared after the sequence number was asked for, since that call appears in the trace as
    // well.
    StandinClearTrace();

    int32_t width = 0, height = 0;
    DWORD sequence = 0;
    HGLOBAL block = CaptureClipboardImage(&width, &height, &sequence);

    // A fatal check, because the lines below lock and read the block.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(sequence, sequenceBefore);
    EXPECT_EQ(GlobalSize(block), static_cast<SIZE_T>(DibBlockBytes(3, 2)));
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x)
        EXPECT_EQ(BlockPixel(block, 3, 2, x, y), c.expectedRgb[y * 3 + x]) << x << "," << y;
    // The sequence number is taken after the pixels and before CloseClipboard, while the clipboard
    // is still held, so it belongs to the contents just copied. The device context is released
    // before the clipboard is closed.
    EXPECT_EQ(Calls(),
              (CallList{"OpenClipboard", "GetClipboardData CF_BITMAP", "GetObjectA", "GetDC",
                        "GetDIBits", "GetClipboardSequenceNumber", "ReleaseDC", "CloseClipboard"}));
    EXPECT_TRUE(StandinMessageBoxes().empty());
    EXPECT_EQ(StandinClipboardOpenCount(), 1);
    ExpectNothingHeld();
    // The one live block is the one returned to the caller; a second would be a working block left
    // behind.
    EXPECT_EQ(StandinLiveBlockCount(), 1);
    // Only read: the same bitmap with the same pixels, and the text beside it.
    EXPECT_EQ(StandinClipboardBitmap(), source);
    EXPECT_EQ(StandinBitmapValues(source), c.values);
    EXPECT_EQ(StandinClipboardFormats(), (std::vector<UINT>{CF_TEXT, CF_BITMAP}));
    EXPECT_EQ(StandinClipboardText(), "also here");
  }
}

TEST_F(CaptureClipboardImageTest, CapturesABitmapWiderThanTheTargetLimitInFull) {
  // 4501 pixels take 13503 bytes, one less than a multiple of four, so each row also has a padding
  // byte that the copy must respect.
  const int32_t width = 4501, height = 3;
  std::vector<uint32_t> values(static_cast<std::size_t>(width) * height);
  // The multiplier spreads neighbouring indices far apart, so a shifted or truncated row shows up
  // as mismatches; the mask keeps the 24 bits a pixel can hold.
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  StandinPutClipboardBitmap(StandinCreateBitmap(width, height, 24, values));

  int32_t gotWidth = 0, gotHeight = 0;
  DWORD sequence = 0;
  HGLOBAL block = CaptureClipboardImage(&gotWidth, &gotHeight, &sequence);

  ASSERT_NE(block, nullptr);
  EXPECT_EQ(gotWidth, width);
  EXPECT_EQ(gotHeight, height);
  // Counted rather than checked one by one, so a failure gives a single message instead of one for
  // each of 13503 pixels.
  int mismatches = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      mismatches += BlockPixel(block, width, height, x, y) != values[y * width + x] ? 1 : 0;
  EXPECT_EQ(mismatches, 0);
  ExpectNothingHeld();
}

// The calls are the whole trace expected, from opening the clipboard to the report, so an extra
// call fails the case as surely as a missing one.
struct CaptureFailure {
  const char *name;
  std::function<void()> arrange;
  const char *message;
  CallList calls;
};

// Also expected when OpenClipboard fails, so the trace then still lists the read and the close. An
// owner that renders nothing gives the same calls too, but with the message "Clipboard error",
// because a format is listed.
const CallList kEmptyCalls = {"OpenClipboard", "GetClipboardData CF_BITMAP", "CloseClipboard",
                              "MessageBoxA"};
const CallList kUnreadableCalls = {"OpenClipboard", "GetClipboardData CF_BITMAP", "GetObjectA",
                                   "CloseClipboard", "MessageBoxA"};
// CF_BITMAP is absent: an incomplete DIB must be refused before the bitmap is asked for. The
// second entry is replaced when the DIB is a CF_DIBV5.
const CallList kIncompleteDibCalls = {"OpenClipboard", "GetClipboardData CF_DIB", "CloseClipboard",
                                      "MessageBoxA"};

// A packed DIB with an information header of `headerSize` bytes, the colour table that biClrUsed
// and the bit count call for, the three masks of BI_BITFIELDS, and every pixel byte (for a
// compressed one, biSizeImage bytes): exactly as long as it must be.
std::vector<uint8_t> PackedDib(int32_t width, int32_t height, WORD bitCount,
                               DWORD compression = BI_RGB, DWORD colours = 0, DWORD sizeImage = 0,
                               DWORD headerSize = 40) {
  BITMAPINFOHEADER header{};
  header.biSize = headerSize;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bitCount;
  header.biCompression = compression;
  header.biSizeImage = sizeImage;
  header.biClrUsed = colours;
  // The 40 bytes of the basic header are copied to the front and the rest of a longer header stays
  // zero, so headerSize must be at least 40.
  std::vector<uint8_t> bytes(headerSize, 0);
  std::memcpy(bytes.data(), &header, sizeof header);
  // Only the 40-byte header is followed by separate masks; the longer ones have fields for them
  // inside.
  if (compression == BI_BITFIELDS && headerSize == 40)
    bytes.resize(bytes.size() + 12, 0x1F);
  // A colour count of 0 means the full table for the depth: 256 entries at 8 bits, none above
  // that.
  const std::size_t entries = colours != 0    ? colours
                              : bitCount <= 8 ? std::size_t{1} << bitCount
                                              : 0;
  bytes.resize(bytes.size() + 4 * entries, 0x40);
  const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
  // Rows are rounded up to 32 bits. For 3 x 2 at 24 bits that is (72 + 31) / 32 * 4 = 12 bytes a
  // row, and 40 + 24 = 64 bytes in all; at 8 bits it is 40 + 1024 + 2 * 4 = 1072.
  const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
  const bool compressed = compression != BI_RGB && compression != BI_BITFIELDS;
  bytes.resize(bytes.size() + (compressed ? sizeImage : stride * rows), 0x7A);
  return bytes;
}

// The same with an OS/2 core header and its three-byte colour entries.
std::vector<uint8_t> CoreDib(WORD width, WORD height, WORD bitCount) {
  // The core header has 12 bytes and 16-bit sizes. 3 x 2 at 4 bits comes to 12 + 16 * 3 + 2 * 4 =
  // 68 bytes.
  BITMAPCOREHEADER header{sizeof header, width, height, 1, bitCount};
  std::vector<uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  bytes.resize(bytes.size() + (bitCount <= 8 ? 3 * (std::size_t{1} << bitCount) : 0), 0x40);
  bytes.resize(bytes.size() + (std::size_t{width} * bitCount + 31) / 32 * 4 * height, 0x7A);
  return bytes;
}

std::vector<uint8_t> Grow(std::vector<uint8_t> bytes, std::size_t more) {
  bytes.resize(bytes.size() + more);
  return bytes;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, std::size_t missing) {
  // The count must not exceed the size, as the subtraction is unsigned and would wrap to a huge
  // length.
  bytes.resize(bytes.size() - missing);
  return bytes;
}

// The same bytes with another value in the header field at `offset`.
std::vector<uint8_t> WithField(std::vector<uint8_t> bytes, std::size_t offset, int32_t value) {
  // Overwrites four bytes in place, so the field must be a 32-bit one that lies within the buffer;
  // the length does not change.
  std::memcpy(bytes.data() + offset, &value, sizeof value);
  return bytes;
}

// A negative width is patched in afterwards because PackedDib works out the row length from an
// unsigned width and would ask for an enormous buffer.
std::vector<uint8_t> WithWidth(std::vector<uint8_t> bytes, int32_t width) {
  return WithField(std::move(bytes), offsetof(BITMAPINFOHEADER, biWidth), width);
}

// Changes what the header says without changing the table, so the two can disagree.
std::vector<uint8_t> WithColoursUsed(std::vector<uint8_t> bytes, int32_t colours) {
  return WithField(std::move(bytes), offsetof(BITMAPINFOHEADER, biClrUsed), colours);
}

// The field whole says which outcome is due: a captured block, or a refusal with one report.
struct DibCase {
  const char *name;
  UINT format;
  std::vector<uint8_t> bytes;
  bool whole;
};

// The original is the owner's DIB: capture checks it lies whole in its block before it takes the
// bitmap the system derives from it, and refuses it otherwise, touching nothing.
TEST_F(CaptureClipboardImageTest, TakesTheBitmapOfADibOnlyWhenTheDibIsWhole) {
  // The cuts are measured from the end. Cutting 100 of the 148 bytes of the version 5 DIB leaves
  // 48, inside its 124-byte header. Cutting 8 + 1000 of 1072 leaves 64, the header and six
  // colours. Cutting 8 + 2 of the 68 bytes with a core header leaves its table two bytes short,
  // and 24 + 4 of 36 leaves 8 of the 12 header bytes. In the case that says 300 colours, counting
  // them all would ask for 176 bytes more than there are.
  const std::vector<DibCase> cases = {
      {"24 bits", CF_DIB, PackedDib(3, 2, 24), true},
      {"24 bits, more bytes than needed", CF_DIB, Grow(PackedDib(3, 2, 24), 5), true},
      {"top-down rows", CF_DIB, PackedDib(3, -2, 24), true},
      {"8 bits, full colour table", CF_DIB, PackedDib(3, 2, 8), true},
      {"8 bits, four colours", CF_DIB, PackedDib(3, 2, 8, BI_RGB, 4), true},
      {"16 bits, bit fields", CF_DIB, PackedDib(3, 2, 16, BI_BITFIELDS), true},
      // The system reads no more than 256 entries and takes the pixels right after them.
      {"8 bits, 300 colours said and 256 given", CF_DIB,
       WithColoursUsed(PackedDib(3, 2, 8, BI_RGB, 256), 300), true},
      {"32 bits, version 5 header", CF_DIBV5, PackedDib(3, 2, 32, BI_RGB, 0, 0, 124), true},
      {"4 bits, core header", CF_DIB, CoreDib(3, 2, 4), true},
      {"run-length, its size given", CF_DIB, PackedDib(3, 2, 8, BI_RLE8, 2, 10), true},
      {"no pixel bytes", CF_DIB, Cut(PackedDib(3, 2, 24), 24), false},
      {"half of the pixel bytes", CF_DIB, Cut(PackedDib(3, 2, 24), 12), false},
      {"one pixel byte short", CF_DIB, Cut(PackedDib(3, 2, 24), 1), false},
      {"version 5 header cut short", CF_DIBV5, Cut(PackedDib(3, 2, 32, BI_RGB, 0, 0, 124), 100),
       false},
      {"colour table cut short", CF_DIB, Cut(PackedDib(3, 2, 8), 8 + 1000), false},
      {"bit fields cut short", CF_DIB, Cut(PackedDib(3, 2, 16, BI_BITFIELDS), 12 + 4), false},
      // Short only by the twelve bytes of its masks.
      {"bit fields, one pixel byte short", CF_DIB, Cut(PackedDib(3, 2, 16, BI_BITFIELDS), 1),
       false},
      {"core colour table cut short", CF_DIB, Cut(CoreDib(3, 2, 4), 8 + 2), false},
      {"run-length cut short", CF_DIB, Cut(PackedDib(3, 2, 8, BI_RLE8, 2, 10), 1), false},
      {"run-length without its size", CF_DIB, PackedDib(3, 2, 8, BI_RLE8, 2, 0), false},
      {"width 0", CF_DIB, PackedDib(0, 2, 24), false},
      {"height 0", CF_DIB, PackedDib(3, 0, 24), false},
      {"width 0, core header", CF_DIB, CoreDib(0, 2, 24), false},
      {"a negative width", CF_DIB, WithWidth(PackedDib(3, 2, 24), -3), false},
      {"core header cut short", CF_DIB, Cut(CoreDib(3, 2, 24), 24 + 4), false},
      {"a block of 1 byte", CF_DIB, {40}, false},
      {"a block of 0 bytes", CF_DIB, {}, false},
  };
  for (const DibCase &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // Every case comes with a readable 3 x 2 bitmap, so a refusal can only be due to the bytes of
    // the DIB.
    StandinPutClipboardDib(c.format, c.bytes, StandinCreateBitmap(3, 2, 24));
    const DWORD sequenceBefore = GetClipboardSequenceNumber();
    const std::vector<UINT> formatsBefore = StandinClipboardFormats();
    const HBITMAP bitmapBefore = StandinClipboardBitmap();
    StandinClearTrace();

    int32_t width = 0, height = 0;
    DWORD sequence = 0;
    HGLOBAL block = CaptureClipboardImage(&width, &height, &sequence);
    // Copied at once, because the checks below query the clipboard themselves and could add to the
    // trace.
    const CallList calls = Calls();

    ExpectNothingHeld();
    EXPECT_EQ(StandinClipboardFormats(), formatsBefore);
    EXPECT_EQ(StandinClipboardBitmap(), bitmapBefore);
    EXPECT_EQ(GetClipboardSequenceNumber(), sequenceBefore);
    if (c.whole) {
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(width, 3);
      // The height is 2 for the top-down DIB as well, whose header says -2: the size comes from
      // the bitmap and not from the DIB.
      EXPECT_EQ(height, 2);
      EXPECT_TRUE(StandinMessageBoxes().empty());
    } else {
      EXPECT_EQ(block, nullptr);
      ASSERT_EQ(StandinMessageBoxes().size(), 1u);
      EXPECT_EQ(StandinMessageBoxes()[0].text, ReportText("Clipboard error"));
      CallList expected = kIncompleteDibCalls;
      if (c.format == CF_DIBV5)
        expected[1] = "GetClipboardData CF_DIBV5";
      // The trace ends with the close and the report, which shows that the bitmap was never
      // requested.
      EXPECT_EQ(calls, expected);
    }
  }
}

struct ListedDib {
  UINT format;
  std::vector<uint8_t> bytes;
};

// The position in the list is what tells the two groups apart: DIBs before the bitmap count as the
// owner's, those after it as derived.
struct ListingCase {
  const char *name;
  std::vector<ListedDib> ownersDibs; // listed in this order, before the bitmap
  std::vector<ListedDib> derived;    // listed after the bitmap, as the system derives them
  bool whole;
  CallList calls; // up to the reading of the bitmap, or to the report
};

// An owner may put both DIB formats, each with its own bytes; the system builds the bitmap from
// one of them, and other programs read either. Each DIB the owner put is checked, and the bitmap
// the system builds is what capture reads; a DIB listed after the bitmap is derived on request and
// never asked for.
TEST_F(CaptureClipboardImageTest, ChecksEveryDibTheOwnerPutBeforeReadingTheBitmap) {
  const std::vector<uint8_t> whole24 = PackedDib(3, 2, 24);
  const std::vector<uint8_t> other32 = PackedDib(3, 2, 32, BI_RGB, 0, 0, 124);
  const std::vector<uint8_t> short24 = Cut(PackedDib(3, 2, 24), 1);
  // The CF_DIBV5 is listed first and is whole, so the check moves on to the CF_DIB and stops
  // there. One whole DIB does not make up for an incomplete one.
  const CallList refusedAtDib = {"OpenClipboard", "GetClipboardData CF_DIBV5",
                                 "GetClipboardData CF_DIB", "CloseClipboard", "MessageBoxA"};
  const CallList bothRead = {"OpenClipboard", "GetClipboardData CF_DIBV5",
                             "GetClipboardData CF_DIB", "GetClipboardData CF_BITMAP"};
  // The short DIBs occur both before and after the bitmap. The same CF_DIBV5 with a byte missing
  // causes a refusal in the second case and is passed over in the last two, where it is derived.
  const std::vector<ListingCase> cases = {
      {"a whole CF_DIBV5, then a CF_DIB one byte short",
       {{CF_DIBV5, other32}, {CF_DIB, short24}},
       {},
       false,
       refusedAtDib},
      {"a CF_DIBV5 one byte short, then a whole CF_DIB",
       {{CF_DIBV5, Cut(other32, 1)}, {CF_DIB, whole24}},
       {},
       false,
       {"OpenClipboard", "GetClipboardData CF_DIBV5", "CloseClipboard", "MessageBoxA"}},
      {"two whole DIBs of different pictures",
       {{CF_DIBV5, other32}, {CF_DIB, whole24}},
       {},
       true,
       bothRead},
      {"a bitmap the owner put, with short DIBs derived from it",
       {},
       {{CF_DIB, short24}, {CF_DIBV5, Cut(other32, 1)}},
       true,
       {"OpenClipboard", "GetClipboardData CF_BITMAP"}},
      {"a whole CF_DIB, and a short CF_DIBV5 derived from it",
       {{CF_DIB, whole24}},
       {{CF_DIBV5, Cut(other32, 1)}},
       true,
       {"OpenClipboard", "GetClipboardData CF_DIB", "GetClipboardData CF_BITMAP"}},
  };
  // These colours differ from the 0x7A bytes that fill the DIBs, so finding them in the block
  // proves that the pixels came from the bitmap.
  const std::vector<uint32_t> rendered = {0x102030, 0x405060, 0x708090,
                                          0xA0B0C0, 0xD0E0F0, 0x010203};
  for (const ListingCase &c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // The order of these puts is the order of the list that the capture walks, so the bitmap has
    // to go between the two groups.
    for (const ListedDib &dib : c.ownersDibs)
      StandinPutClipboardBlock(dib.format, dib.bytes);
    const HBITMAP bitmap = StandinCreateBitmap(3, 2, 24, rendered);
    StandinPutClipboardBitmap(bitmap);
    for (const ListedDib &dib : c.derived)
      StandinPutClipboardBlock(dib.format, dib.bytes);
    const std::vector<UINT> formatsBefore = StandinClipboardFormats();
    const DWORD sequenceBefore = GetClipboardSequenceNumber();
    StandinClearTrace();

    int32_t width = 0, height = 0;
    DWORD sequence = 0;
    HGLOBAL block = CaptureClipboardImage(&width, &height, &sequence);

    const CallList calls = Calls();
    // Only as many calls as the case names are compared, since a successful capture goes on to
    // read the bitmap. The minimum keeps the range valid when fewer calls were made, and the
    // shorter list then fails the comparison.
    EXPECT_EQ(CallList(calls.begin(), calls.begin() + std::min(calls.size(), c.calls.size())),
              c.calls);
    ExpectNothingHeld();
    EXPECT_EQ(StandinClipboardFormats(), formatsBefore);
    EXPECT_EQ(StandinClipboardBitmap(), bitmap);
    EXPECT_EQ(GetClipboardSequenceNumber(), sequenceBefore);
    if (c.whole) {
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(StandinMessageBoxes().empty());
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
          EXPECT_EQ(BlockPixel(block, 3, 2, x, y), rendered[y * 3 + x]) << x << "," << y;
    } else {
      EXPECT_EQ(block, nullptr);
      ASSERT_EQ(StandinMessageBoxes().size(), 1u);
      EXPECT_EQ(StandinMessageBoxes()[0].text, ReportText("Clipboard error"));
      // A refusal has nothing after the named calls, so here the whole trace must match and not
      // just its beginning.
      EXPECT_EQ(calls, c.calls);
    }
  }
}

TEST_F(CaptureClipboardImageTest, EveryFailureGivesEverythingBackThenReportsOnce) {
  // The expected calls show the release order: what was taken last is given back first, and the
  // report follows the close. When GetDIBits fails, the block is freed, then the device context
  // released, then the clipboard closed. The 100000 x 100000 bitmap would need 30,000,000,000
  // bytes, so it fails before there is a block and its trace has no GlobalFree.
  const std::vector<CaptureFailure> failures = {
      {"nothing on the clipboard", [] {}, "Clipboard empty", kEmptyCalls},
      {"text only", [] { StandinPutClipboardText("words"); }, "Clipboard empty", kEmptyCalls},
      {"held open by another program",
       [] {
         StandinPutClipboardBitmap(StandinCreateBitmap(2, 2, 24));
         StandinHoldClipboardOpen(true);
       },
       "Clipboard empty", kEmptyCalls},
      {"opening fails",
       [] {
         StandinPutClipboardBitmap(StandinCreateBitmap(2, 2, 24));
         StandinFailEveryCall(StandinCall::OpenClipboard);
       },
       "Clipboard empty", kEmptyCalls},
      {"record unreadable",
       [] {
         StandinPutClipboardBitmap(StandinCreateBitmap(2, 2, 24));
         StandinFailEveryCall(StandinCall::GetObjectA);
       },
       "Clipboard error", kUnreadableCalls},
      {"width 0", [] { StandinPutClipboardBitmap(StandinCreateBitmap(0, 5, 24)); },
       "Clipboard error", kUnreadableCalls},
      {"height -2", [] { StandinPutClipboardBitmap(StandinCreateBitmap(5, -2, 32)); },
       "Clipboard error", kUnreadableCalls},
      {"too large for a block",
       [] { StandinPutClipboardBitmap(StandinCreateBitmap(100000, 100000, 32)); },
       "Clipboard error",
       {"OpenClipboard", "GetClipboardData CF_BITMAP", "GetObjectA", "GetDC", "ReleaseDC",
        "CloseClipboard", "MessageBoxA"}},
      {"memory refuses the block",
       [] {
         StandinPutClipboardBitmap(StandinCreateBitmap(4, 4, 24));
         StandinFailEveryCall(StandinCall::GlobalReAlloc);
       },
       "Clipboard error",
       // The one GlobalFree is AllocateDib's own, of its header-sized first block.
       {"OpenClipboard", "GetClipboardData CF_BITMAP", "GetObjectA", "GetDC", "GlobalFree",
        "ReleaseDC", "CloseClipboard", "MessageBoxA"}},
      {"GetDIBits copies no rows",
       [] {
         StandinPutClipboardBitmap(StandinCreateBitmap(4, 4, 24));
         StandinFailEveryCall(StandinCall::GetDIBits);
       },
       "Clipboard error",
       {"OpenClipboard", "GetClipboardData CF_BITMAP", "GetObjectA", "GetDC", "GetDIBits",
        "GlobalFree", "ReleaseDC", "CloseClipboard", "MessageBoxA"}},
      // Listed, so not empty, but no bitmap to be had.
      {"a whole DIB the system cannot convert (PNG)",
       [] { StandinPutClipboardDib(CF_DIB, PackedDib(3, 2, 0, BI_PNG, 0, 64), nullptr); },
       "Clipboard error",
       {"OpenClipboard", "GetClipboardData CF_DIB", "GetClipboardData CF_BITMAP", "CloseClipboard",
        "MessageBoxA"}},
      {"an owner that renders nothing", [] { StandinPutClipboardBitmap(nullptr); },
       "Clipboard error", kEmptyCalls},
  };
  for (const CaptureFailure &f : failures) {
    SCOPED_TRACE(f.name);
    Restart();
    f.arrange();
    // Taken after arrange, so the comparisons at the end are with what the case put there, be it
    // nothing, text or a bitmap.
    const std::vector<UINT> formatsBefore = StandinClipboardFormats();
    const HBITMAP bitmapBefore = StandinClipboardBitmap();
    const std::string textBefore = StandinClipboardText();
    // A baseline rather than zero, so that blocks already alive after the setup are not mistaken
    // for a leak by the capture.
    const int blocksBefore = StandinLiveBlockCount();
    StandinClearTrace();

    int32_t width = 0, height = 0;
    DWORD sequence = 0;
    EXPECT_EQ(CaptureClipboardImage(&width, &height, &sequence), nullptr);

    ASSERT_EQ(StandinMessageBoxes().size(), 1u);
    EXPECT_EQ(StandinMessageBoxes()[0].text, ReportText(f.message));
    EXPECT_EQ(Calls(), f.calls);
    // By the time the report is up, the clipboard is free and nothing else is held.
    ASSERT_EQ(heldDuringReports.size(), 1u);
    EXPECT_FALSE(heldDuringReports[0].clipboardOpen);
    EXPECT_EQ(heldDuringReports[0].liveDcs, 0);
    EXPECT_EQ(heldDuringReports[0].lockedBlocks, 0);
    // Compared at the moment of the report as well as afterwards: a block freed only after the
    // user closes the box would pass the later check but not this one.
    EXPECT_EQ(heldDuringReports[0].liveBlocks, blocksBefore);
    ExpectNothingHeld();
    EXPECT_EQ(StandinLiveBlockCount(), blocksBefore);
    // The clipboard's contents are untouched.
    EXPECT_EQ(StandinClipboardFormats(), formatsBefore);
    EXPECT_EQ(StandinClipboardBitmap(), bitmapBefore);
    EXPECT_EQ(StandinClipboardText(), textBefore);
    // An unchanged handle does not show that the bitmap behind it still exists, so that is asked
    // separately. Cases without a bitmap have nothing to ask about.
    if (bitmapBefore != nullptr) {
      EXPECT_TRUE(StandinDescribeBitmap(bitmapBefore).exists);
    }
  }
}

TEST_F(CaptureClipboardImageTest, AnotherProgramsHoldIsNotClosedByCapture) {
  StandinPutClipboardBitmap(StandinCreateBitmap(2, 2, 24));
  StandinHoldClipboardOpen(true);
  int32_t width = 0, height = 0;
  DWORD sequence = 0;
  EXPECT_EQ(CaptureClipboardImage(&width, &height, &sequence), nullptr);
  // These counts stay at zero although the trace for a held clipboard names both OpenClipboard and
  // CloseClipboard, so they tell whether a call took effect and not whether it was made.
  EXPECT_EQ(StandinClipboardOpenCount(), 0);
  EXPECT_EQ(StandinClipboardCloseCount(), 0);
  // Once the other program lets go, the bitmap is there to capture.
  StandinHoldClipboardOpen(false);
  // The failed attempt must leave nothing behind that prevents a later one: the same bitmap is
  // captured now, with its width of 2.
  EXPECT_NE(CaptureClipboardImage(&width, &height, &sequence), nullptr);
  EXPECT_EQ(width, 2);
}

} // namespace
