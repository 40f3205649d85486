// A CF_DIB put by another program that the system cannot turn into a whole bitmap: shorter than
// its header says, empty, or compressed in a way the system does not convert. Each is reported as
// a clipboard error, with the clipboard left exactly as it was, and nothing is published.
#include <cstring>

#include "tests/wine/case_support.h"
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
  std::vector<uint8_t> bytes(headerSize, 0);
  std::memcpy(bytes.data(), &header, sizeof header);
  for (DWORD i = 0; i < colours; ++i) {
    uint8_t entry[4] = {static_cast<uint8_t>(i * 40), static_cast<uint8_t>(255 - i * 40), 90, 0};
    bytes.insert(bytes.end(), entry, entry + 4);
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

struct DibCase {
  const char *name;
  std::vector<uint8_t> bytes;
};

// The formats listed and the CF_DIB's bytes, read without asking for any derived format, which
// would convert the DIB.
struct DibOnClipboard {
  bool opened = false;
  std::vector<UINT> formats;
  std::vector<uint8_t> bytes;
};

DibOnClipboard ReadDib() {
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
  if (HGLOBAL dib = GetClipboardData(CF_DIB)) {
    const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(dib));
    if (bytes) {
      read.bytes.assign(bytes, bytes + GlobalSize(dib));
    }
    GlobalUnlock(dib);
  }
  CloseClipboard();
  return read;
}

void RunRefusedDib(const DibCase &c) {
  REQUIRE(PutDibBytes(c.bytes));
  DibOnClipboard before = ReadDib();
  REQUIRE(before.opened);
  REQUIRE(!before.formats.empty() && before.formats[0] == CF_DIB);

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
  DibOnClipboard after = ReadDib();
  REQUIRE(after.opened);
  CHECK(after.formats == before.formats);
  CHECK(after.bytes == before.bytes);
}

} // namespace

void AddDibCases() {
  const size_t header = sizeof(BITMAPINFOHEADER);
  static const DibCase kCases[] = {
      {"no pixel bytes", Cut(Dib24(64, 48), 64 * 3 * 48)},
      {"half of the pixel bytes", Cut(Dib24(64, 48), 64 * 3 * 24)},
      {"the last pixel byte missing", Cut(Dib24(64, 48), 1)},
      {"a header shorter than its size",
       Cut(PackedDib(8, 8, 32, BI_RGB, 0, 0, 124), 8 * 8 * 4 + 30)},
      {"a colour table cut short",
       Cut(PackedDib(16, 16, 8, BI_RGB, 256, 0, header), 16 * 16 + 600)},
      {"run-length data cut short", Cut(Rle8Dib(), 100)},
      {"width 0", Dib24(0, 48)},
      {"height 0", Dib24(64, 0)},
      {"a block of 1 byte", {40}},
      {"PNG-compressed", PngDib()},
  };
  for (const DibCase &c : kCases) {
    AddCase(std::string("dib: refused, ") + c.name, [&c] { RunRefusedDib(c); });
  }
}
