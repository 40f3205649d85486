/*
 * Replaces the clipboard's contents with bitmaps, raw DIB blocks, text or nothing. Every path goes
 * through OpenAndEmpty, sets its data and closes the clipboard before it returns, so other
 * programs can open it again. Bitmaps are built either as device bitmaps through GDI or byte by
 * byte as packed DIBs. Once SetClipboardData succeeds, the system owns the handle and it must not
 * be freed here.
 */
#include "tests/wine/put_clipboard.h"

#include <cstring>
#include <vector>

#include "image/dib.h"
#include "platform/win32.h"
#include "tests/wine/helper_window.h"

// On true the clipboard is left open and the caller must close it. Emptying also makes the
// driver's window the owner. The 200 attempts, 10 ms apart, give up after about two seconds.
static bool OpenAndEmpty() {
  // Opening can fail for an instant while another program still closes the clipboard.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (OpenClipboard(DriverWindow())) {
      EmptyClipboard();
      return true;
    }
    SleepPumping(10);
  }
  return false;
}

// A positive height means bottom-up rows, so pixel data passed with this header must start with
// the bottom row.
BITMAPINFOHEADER Header24(int32_t width, int32_t height) {
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  return header;
}

HBITMAP MakeScreenBitmap(const RgbImage &image) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, image.width, image.height);
  BITMAPINFOHEADER header = Header24(image.width, image.height);
  int rows = bitmap ? SetDIBits(screen, bitmap, 0, image.height, image.rows.data(),
                                reinterpret_cast<BITMAPINFO *>(&header), DIB_RGB_COLORS)
                    : 0;
  ReleaseDC(nullptr, screen);
  // SetDIBits returns the number of rows it set; a bitmap with fewer than all of them is dropped.
  // On success the caller owns the bitmap.
  if (rows != image.height) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

static HBITMAP MakeDeviceBitmap(const RgbImage &image, int bitsPerPixel) {
  // A depth of 0 stands for the screen's own format.
  if (bitsPerPixel == 0) {
    return MakeScreenBitmap(image);
  }
  HBITMAP bitmap = CreateBitmap(image.width, image.height, 1, bitsPerPixel, nullptr);
  if (!bitmap) {
    return nullptr;
  }
  HDC screen = GetDC(nullptr);
  BITMAPINFOHEADER header = Header24(image.width, image.height);
  int rows = SetDIBits(screen, bitmap, 0, image.height, image.rows.data(),
                       reinterpret_cast<BITMAPINFO *>(&header), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != image.height) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

// Only an exact match counts, and other colours fall back to entry 0, so a picture keeps its look
// only if it is drawn in the palette's colours.
static int PaletteIndex(Rgb c, int colours) {
  for (int i = 0; i < colours; ++i) {
    Rgb p = PaletteColour(i, colours);
    if (p.red == c.red && p.green == c.green && p.blue == c.blue) {
      return i;
    }
  }
  return 0;
}

// A packed DIB: header, colour table (palette depths) and bottom-up rows of the given depth.
static HGLOBAL MakePackedDib(const RgbImage &image, int bitsPerPixel) {
  int colours = bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
  // Rows are padded to whole 4-byte units: 10 pixels at 4 bits are 40 bits, and (40 + 31) / 32 * 4
  // gives 8 bytes.
  int32_t stride = (image.width * bitsPerPixel + 31) / 32 * 4;
  size_t bytes = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD) +
                 static_cast<size_t>(stride) * image.height;
  // The zeroed block matters: palette pixels are OR-ed into their bytes, and the row padding is
  // not written later.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!memory) {
    return nullptr;
  }
  uint8_t *base = static_cast<uint8_t *>(GlobalLock(memory));
  BITMAPINFOHEADER header = Header24(image.width, image.height);
  header.biBitCount = static_cast<WORD>(bitsPerPixel);
  header.biClrUsed = colours;
  std::memcpy(base, &header, sizeof header);
  RGBQUAD *table = reinterpret_cast<RGBQUAD *>(base + sizeof header);
  for (int i = 0; i < colours; ++i) {
    Rgb c = PaletteColour(i, colours);
    table[i] = RGBQUAD{c.blue, c.green, c.red, 0};
  }
  uint8_t *pixels = base + sizeof header + colours * sizeof(RGBQUAD);
  for (int32_t y = 0; y < image.height; ++y) {
    // Row 0 of the image is its top and goes last: with a height of 3 it lands in stored row 2.
    uint8_t *row = pixels + static_cast<size_t>(image.height - 1 - y) * stride;
    for (int32_t x = 0; x < image.width; ++x) {
      Rgb c = PixelAt(image, x, y);
      switch (bitsPerPixel) {
      case 1:
      case 4:
      case 8: {
        int index = PaletteIndex(c, colours);
        int bit = x * bitsPerPixel;
        // The leftmost pixel takes the highest bits. At 4 bits, x = 2 starts at bit 8 and is
        // shifted by 4 into the upper half of byte 1; x = 3 is shifted by 0 into the lower half.
        row[bit / 8] |= static_cast<uint8_t>(index << (8 - bitsPerPixel - bit % 8));
        break;
      }
      case 16: { // 5-5-5
        // Each channel keeps its top 5 bits: pure red is 31 << 10 = 0x7C00, stored low byte first
        // as 00 7C.
        uint16_t v = static_cast<uint16_t>((c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3);
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      case 24:
        row[3 * x] = c.blue;
        row[3 * x + 1] = c.green;
        row[3 * x + 2] = c.red;
        break;
      case 32:
        row[4 * x] = c.blue;
        row[4 * x + 1] = c.green;
        row[4 * x + 2] = c.red;
        row[4 * x + 3] = 0;
        break;
      }
    }
  }
  GlobalUnlock(memory);
  return memory;
}

static bool SetText(const std::string &text) {
  // CF_TEXT ends at a zero byte, so the terminator is allocated and copied too.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!memory) {
    return false;
  }
  std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
  GlobalUnlock(memory);
  return SetClipboardData(CF_TEXT, memory) != nullptr;
}

// Depth 0 is meant for the device form alone; a packed DIB needs a real depth such as 24.
static bool SetBitmap(const RgbImage &image, BitmapForm form, int bitsPerPixel) {
  if (form == BitmapForm::Device) {
    HBITMAP bitmap = MakeDeviceBitmap(image, bitsPerPixel);
    return bitmap && SetClipboardData(CF_BITMAP, bitmap) != nullptr;
  }
  HGLOBAL dib = MakePackedDib(image, bitsPerPixel);
  return dib && SetClipboardData(CF_DIB, dib) != nullptr;
}

bool PutBitmap(const RgbImage &image, BitmapForm form, int bitsPerPixel) {
  if (!OpenAndEmpty()) {
    return false;
  }
  bool set = SetBitmap(image, form, bitsPerPixel);
  CloseClipboard();
  return set;
}

bool PutDibBytes(const std::vector<uint8_t> &bytes) {
  return PutDibBlocks({{CF_DIB, bytes}});
}

static HGLOBAL BlockOf(const std::vector<uint8_t> &bytes) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  // An empty vector still yields a handle, but that block has no memory to lock, so the copy is
  // skipped.
  if (memory && !bytes.empty()) {
    std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
  }
  return memory;
}

bool PutDibBlocks(const std::vector<DibBlock> &blocks) {
  if (!OpenAndEmpty()) {
    return false;
  }
  bool set = true;
  // Blocks are set in the order given, which is also the order in which the clipboard lists their
  // formats. A failed block makes the result false, but the rest are still tried.
  for (const DibBlock &block : blocks) {
    HGLOBAL memory = BlockOf(block.bytes);
    if (!memory || !SetClipboardData(block.format, memory)) {
      // After a failed SetClipboardData the block still belongs to this code.
      GlobalFree(memory);
      set = false;
    }
  }
  CloseClipboard();
  return set;
}

bool PutBitmapAndText(const RgbImage &image, const std::string &text) {
  if (!OpenAndEmpty()) {
    return false;
  }
  // The bitmap goes first; if it fails, the text is not set either.
  bool set = SetBitmap(image, BitmapForm::Device, 0) && SetText(text);
  CloseClipboard();
  return set;
}

bool PutText(const std::string &text) {
  if (!OpenAndEmpty()) {
    return false;
  }
  bool set = SetText(text);
  CloseClipboard();
  return set;
}

bool PutNothing() {
  if (!OpenAndEmpty()) {
    return false;
  }
  CloseClipboard();
  return true;
}
