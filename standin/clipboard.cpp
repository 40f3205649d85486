// The clipboard: open state, owner and formats, as described in clipboard_control.h.
#include <map>
#include <utility>

#include "standin/clipboard_control.h"
#include "standin/gdi_control.h"
#include "standin/trace.h"
#include "standin/win32.h"

namespace {

// What GetClipboardData hands out for CF_TEXT; the program never reads it.
const HANDLE kTextHandle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7E570000));

std::map<UINT, HANDLE> formats;
std::string text;
bool openByUs = false;
bool heldByOther = false;
bool emptiedSinceOpen = false;
HWND opener = nullptr;
HWND owner = nullptr;
int opens = 0;
int closes = 0;
bool failNextOpen = false;
bool failNextSet = false;

// Lets go of one format's data; the clipboard deletes the bitmaps it owns.
void Release(UINT format) {
  auto it = formats.find(format);
  if (it == formats.end())
    return;
  if (format == CF_BITMAP)
    StandinDestroyBitmap(static_cast<HBITMAP>(it->second));
  if (format == CF_TEXT)
    text.clear();
  formats.erase(it);
}

void ReleaseAll() {
  while (!formats.empty())
    Release(formats.begin()->first);
}

} // namespace

BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
  StandinTrace("OpenClipboard");
  if (failNextOpen || heldByOther) {
    failNextOpen = false;
    return FALSE;
  }
  // Windows lets the window that has it open open it again; count every success.
  if (!openByUs) {
    openByUs = true;
    emptiedSinceOpen = false;
    opener = hWndNewOwner;
  }
  ++opens;
  return TRUE;
}

BOOL WINAPI CloseClipboard() {
  StandinTrace("CloseClipboard");
  if (!openByUs)
    return FALSE;
  openByUs = false;
  emptiedSinceOpen = false;
  ++closes;
  return TRUE;
}

BOOL WINAPI EmptyClipboard() {
  StandinTrace("EmptyClipboard");
  if (!openByUs)
    return FALSE;
  ReleaseAll();
  owner = opener;
  emptiedSinceOpen = true;
  return TRUE;
}

HANDLE WINAPI GetClipboardData(UINT uFormat) {
  StandinTrace("GetClipboardData");
  if (!openByUs)
    return nullptr;
  auto it = formats.find(uFormat);
  return it == formats.end() ? nullptr : it->second;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
  StandinTrace("SetClipboardData");
  if (failNextSet || !openByUs || !emptiedSinceOpen || hMem == nullptr) {
    failNextSet = false;
    return nullptr;
  }
  if (uFormat == CF_BITMAP && !StandinDescribeBitmap(hMem).exists)
    return nullptr;
  if (formats.count(uFormat) != 0 && formats[uFormat] != hMem)
    Release(uFormat);
  formats[uFormat] = hMem;
  return hMem;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  StandinTrace("IsClipboardFormatAvailable");
  return formats.count(format) != 0 ? TRUE : FALSE;
}

void StandinPutClipboardBitmap(HBITMAP bitmap) {
  if (formats.count(CF_BITMAP) != 0 && formats[CF_BITMAP] != bitmap)
    Release(CF_BITMAP);
  formats[CF_BITMAP] = bitmap;
}

void StandinPutClipboardText(std::string newText) {
  text = std::move(newText);
  formats[CF_TEXT] = kTextHandle;
}

void StandinClearClipboard() {
  ReleaseAll();
}

void StandinHoldClipboardOpen(bool heldByOtherProgram) {
  heldByOther = heldByOtherProgram;
}

void StandinFailNextOpenClipboard() {
  failNextOpen = true;
}

void StandinFailNextSetClipboardData() {
  failNextSet = true;
}

std::vector<UINT> StandinClipboardFormats() {
  std::vector<UINT> present;
  for (const auto &entry : formats)
    present.push_back(entry.first);
  return present;
}

HBITMAP StandinClipboardBitmap() {
  auto it = formats.find(CF_BITMAP);
  return it == formats.end() ? nullptr : static_cast<HBITMAP>(it->second);
}

std::string StandinClipboardText() {
  return text;
}

bool StandinClipboardIsOpen() {
  return openByUs;
}

HWND StandinClipboardOwner() {
  return owner;
}

int StandinClipboardOpenCount() {
  return opens;
}

int StandinClipboardCloseCount() {
  return closes;
}

void StandinResetClipboard() {
  ReleaseAll();
  openByUs = false;
  heldByOther = false;
  emptiedSinceOpen = false;
  opener = nullptr;
  owner = nullptr;
  opens = 0;
  closes = 0;
  failNextOpen = false;
  failNextSet = false;
}
