// DIBs put by another program. One that the system cannot turn into a whole bitmap (shorter than
// its header says, empty, or compressed in a way the system does not convert) is reported as a
// clipboard error, with the clipboard left exactly as it was, and nothing is published; so is a
// pair of CF_DIBV5 and CF_DIB of which either is short, whichever the system would build the
// bitmap from. Whole ones are resized as the bitmap the system builds from them.
#include <cstddef>
#include <cstring>

#include "tests/wine/case_support.h"
#include "tests/wine/expected_resample.h"
#include "tests/wine/harness.h"
#include "tests/wine/helper_window.h"
#include "tests/wine/put_clipboard.h"

namespace {

// A packed DIB of the sample's pattern colours: the header, `colours` table entries and, for an
// uncompressed one, every pixel byte; compressed ones get `imageBytes` bytes of data.
std::vector<uint8_t> PackedDib(int32_t width, int32_t height, WORD bitCount, DWORD compression,
                               DWORD colours, DWORD imageBytes, DWORD headerSize) {
  BITMAPINFOHEADER header = Header24(width, height);
  header.biSize = headerSize;
  header.biBitCount = bitCount;
  header.biCompression = compression;
  header.biClrUsed = colours;
  header.biSizeImage = imageBytes;
  std::vector<uint8_t> bytes(headerSize + 4 * static_cast<size_t>(colours), 0);
  std::memcpy(bytes.data(), &header, sizeof header);
  for (DWORD i = 0; i < colours; ++i) {
    uint8_t *entry = &bytes[headerSize + 4 * static_cast<size_t>(i)];
    entry[0] = static_cast<uint8_t>(i * 40);
    entry[1] = static_cast<uint8_t>(255 - i * 40);
    entry[2] = 90;
  }
  size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
  size_t pixels = compression == BI_RGB
                      ? stride * static_cast<size_t>(height < 0 ? -height : height)
                      : imageBytes;
  for (size_t i = 0; i < pixels; ++i) {
    bytes.push_back(static_cast<uint8_t>(i * 7 + 3));
  }
  return bytes;
}

std::vector<uint8_t> Dib24(int32_t width, int32_t height) {
  return PackedDib(width, height, 24, BI_RGB, 0, 0, sizeof(BITMAPINFOHEADER));
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t missing) {
  bytes.resize(bytes.size() - missing);
  return bytes;
}

// An 8-bit run-length image of 64 × 64: every row one run of 64 pixels, then the end of the line;
// the end of the picture last.
std::vector<uint8_t> Rle8Dib() {
  std::vector<uint8_t> runs;
  for (int row = 0; row < 64; ++row) {
    uint8_t line[] = {64, static_cast<uint8_t>(row % 4), 0, 0};
    runs.insert(runs.end(), line, line + 4);
  }
  runs.push_back(0);
  runs.push_back(1);
  std::vector<uint8_t> bytes =
      PackedDib(64, 64, 8, BI_RLE8, 4, static_cast<DWORD>(runs.size()), sizeof(BITMAPINFOHEADER));
  std::memcpy(bytes.data() + bytes.size() - runs.size(), runs.data(), runs.size());
  return bytes;
}

// The eight-byte signature and the header chunk of a 1 × 1 PNG: enough to say what it is.
std::vector<uint8_t> PngDib() {
  static const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,
                                13,   'I', 'H', 'D', 'R',  0,    0,    0,    1,    0,    0,
                                0,    1,   8,   2,   0,    0,    0,    0x90, 0x77, 0x53, 0xDE};
  std::vector<uint8_t> bytes = PackedDib(1, 1, 0, BI_PNG, 0, sizeof png, sizeof(BITMAPINFOHEADER));
  std::memcpy(bytes.data() + bytes.size() - sizeof png, png, sizeof png);
  return bytes;
}

// The 24-bit rows of the picture behind a header of `headerSize` bytes (40, or 124 for CF_DIBV5).
std::vector<uint8_t> DibOf(const RgbImage &picture, DWORD headerSize) {
  std::vector<uint8_t> bytes =
      PackedDib(picture.width, picture.height, 24, BI_RGB, 0, 0, headerSize);
  std::memcpy(bytes.data() + headerSize, picture.rows.data(), picture.rows.size());
  return bytes;
}

struct DibCase {
  const char *name;
  std::vector<DibBlock> blocks;
};

// The formats listed and the bytes of the DIBs put, read without asking for any derived format,
// which would convert the DIB.
struct DibOnClipboard {
  bool opened = false;
  std::vector<UINT> formats;
  std::vector<std::vector<uint8_t>> bytes; // of each block put, in order
};

DibOnClipboard ReadDibs(const std::vector<DibBlock> &put) {
  DibOnClipboard read;
  for (int attempt = 0; attempt < 200 && !read.opened; ++attempt) {
    read.opened = OpenClipboard(DriverWindow()) != 0;
    if (!read.opened) {
      SleepPumping(10);
    }
  }
  if (!read.opened) {
    return read;
  }
  for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
    read.formats.push_back(format);
  }
  for (const DibBlock &block : put) {
    read.bytes.emplace_back();
    if (HGLOBAL dib = GetClipboardData(block.format)) {
      const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(dib));
      if (bytes) {
        read.bytes.back().assign(bytes, bytes + GlobalSize(dib));
      }
      GlobalUnlock(dib);
    }
  }
  CloseClipboard();
  return read;
}

void RunRefusedDib(const DibCase &c) {
  REQUIRE(PutDibBlocks(c.blocks));
  DibOnClipboard before = ReadDibs(c.blocks);
  REQUIRE(before.opened);
  for (size_t i = 0; i < c.blocks.size(); ++i) {
    REQUIRE(before.formats.size() > i && before.formats[i] == c.blocks[i].format);
  }

  GlimvarRun run = RunOf("x100+");
  bool othersCouldOpenDuringReport = false;
  run.duringFirstBox = [&](const ReportBox &) {
    othersCouldOpenDuringReport = OpenClipboard(DriverWindow()) != 0;
    if (othersCouldOpenDuringReport) {
      CloseClipboard();
    }
  };
  GlimvarOutcome outcome = RunGlimvar(run);

  CheckEndedWithZero(outcome);
  CHECK(BoxMessages(outcome) == std::vector<std::string>{"Clipboard error"});
  CHECK(!outcome.previewShown);
  CHECK(othersCouldOpenDuringReport);
  DibOnClipboard after = ReadDibs(c.blocks);
  REQUIRE(after.opened);
  CHECK(after.formats == before.formats);
  CHECK(after.bytes == before.bytes);
}

// Whole DIBs, and the picture the system builds from them, as another program reads it.
struct AcceptedCase {
  const char *name;
  std::vector<DibBlock> blocks;
  std::vector<RgbImage> builtFromOneOf;
};

void RunAcceptedDibs(const AcceptedCase &c) {
  REQUIRE(PutDibBlocks(c.blocks));
  ClipboardContents before = ReadClipboard();
  REQUIRE(before.hasBitmap);
  bool builtFromOne = false;
  for (const RgbImage &picture : c.builtFromOneOf) {
    builtFromOne = builtFromOne || DescribeDifference(before.bitmap, picture).empty();
  }
  CHECK(builtFromOne);
  RgbImage expected = ExpectedResample(before.bitmap, 20, 15);

  GlimvarOutcome outcome = RunGlimvar(RunOf("x20"));

  CheckEndedWithZero(outcome);
  CHECK(outcome.boxes.empty());
  CheckClipboardHoldsResult(ReadClipboard(), expected);
}

// An 8-bit DIB whose header says 300 colours and whose block holds 256 and the pixels: the system
// reads no more than 256 entries and takes the pixels right after them. `picture` gets the colours
// its pixels have by that reading.
std::vector<uint8_t> Said300Colours(RgbImage *picture) {
  std::vector<uint8_t> bytes = PackedDib(40, 30, 8, BI_RGB, 256, 0, sizeof(BITMAPINFOHEADER));
  const DWORD said = 300;
  std::memcpy(bytes.data() + offsetof(BITMAPINFOHEADER, biClrUsed), &said, sizeof said);
  const uint8_t *table = bytes.data() + sizeof(BITMAPINFOHEADER);
  const uint8_t *pixels = table + 256 * 4;
  *picture = MakeImage(40, 30, Rgb{0, 0, 0});
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const uint8_t *entry = table + 4 * pixels[(29 - y) * 40 + x];
      SetPixel(*picture, x, y, Rgb{entry[2], entry[1], entry[0]});
    }
  }
  return bytes;
}

} // namespace

void AddDibCases() {
  const size_t header = sizeof(BITMAPINFOHEADER);
  const size_t v5 = sizeof(BITMAPV5HEADER);
  static const DibCase kCases[] = {
      {"no pixel bytes", {{CF_DIB, Cut(Dib24(64, 48), 64 * 3 * 48)}}},
      {"half of the pixel bytes", {{CF_DIB, Cut(Dib24(64, 48), 64 * 3 * 24)}}},
      {"the last pixel byte missing", {{CF_DIB, Cut(Dib24(64, 48), 1)}}},
      {"a header shorter than its size",
       {{CF_DIB, Cut(PackedDib(8, 8, 32, BI_RGB, 0, 0, 124), 8 * 8 * 4 + 30)}}},
      {"a colour table cut short",
       {{CF_DIB, Cut(PackedDib(16, 16, 8, BI_RGB, 256, 0, header), 16 * 16 + 600)}}},
      {"run-length data cut short", {{CF_DIB, Cut(Rle8Dib(), 100)}}},
      {"width 0", {{CF_DIB, Dib24(0, 48)}}},
      {"height 0", {{CF_DIB, Dib24(64, 0)}}},
      {"a block of 1 byte", {{CF_DIB, {40}}}},
      {"PNG-compressed", {{CF_DIB, PngDib()}}},
      // The system builds the bitmap from the CF_DIB: 64 given bytes and 12,224 from past the end.
      {"a whole CF_DIBV5, then a CF_DIB of 64 pixel bytes",
       {{CF_DIBV5, DibOf(PatternImage(64, 64, 3), v5)},
        {CF_DIB, Cut(Dib24(64, 64), 64 * 64 * 3 - 64)}}},
      {"a CF_DIBV5 one byte short, then a whole CF_DIB",
       {{CF_DIBV5, Cut(DibOf(PatternImage(64, 64, 3), v5), 1)},
        {CF_DIB, DibOf(PatternImage(64, 64, 4), header)}}},
  };
  for (const DibCase &c : kCases) {
    AddCase(std::string("dib: refused, ") + c.name, [&c] { RunRefusedDib(c); });
  }

  static RgbImage said300;
  static const RgbImage a = PatternImage(40, 30, 5), b = PatternImage(40, 30, 6);
  static const AcceptedCase kAccepted[] = {
      // Two pictures in one copy: both are whole, and the result is the one the system builds
      // (under Wine from the CF_DIB), which is also what other programs paste as a bitmap.
      {"a whole CF_DIBV5 and a whole CF_DIB of another picture",
       {{CF_DIBV5, DibOf(a, v5)}, {CF_DIB, DibOf(b, header)}},
       {a, b}},
      {"8 bits, 300 colours said and 256 given", {{CF_DIB, Said300Colours(&said300)}}, {said300}},
  };
  for (const AcceptedCase &c : kAccepted) {
    AddCase(std::string("dib: accepted, ") + c.name, [&c] { RunAcceptedDibs(c); });
  }
}
