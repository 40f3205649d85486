// The clipboard: open state, formats and sequence number, as described in clipboard_control.h.
#include <algorithm>
#include <utility>

#include "platform/win32_api.h"
#include "standin/areas.h"
#include "standin/clipboard_control.h"
#include "standin/fault.h"
#include "standin/gdi_control.h"
#include "standin/trace.h"

namespace {

// What GetClipboardData hands out for CF_TEXT; the program never reads it.
const HANDLE kTextHandle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7E570000));

// Names formats for the call log; any other id appears as its decimal number, so format 3 is
// logged as "3".
std::string FormatName(UINT id) {
  switch (id) {
  case CF_TEXT:
    return "CF_TEXT";
  case CF_BITMAP:
    return "CF_BITMAP";
  case CF_DIB:
    return "CF_DIB";
  case CF_DIBV5:
    return "CF_DIBV5";
  default:
    return std::to_string(id);
  }
}

struct Format {
  UINT id;
  HANDLE data; // null for a listed format that cannot be had
};

// The initializers are also the state after a reset, because StandinResetClipboard assigns a fresh
// object. A new field therefore needs a default that means "untouched".
struct ClipboardState {
  std::vector<Format> formats; // in the order the clipboard lists them
  std::string text;
  bool openByUs = false;
  bool heldByOther = false;
  bool emptiedSinceOpen = false;
  DWORD sequence = 0;
  int opens = 0;
  int closes = 0;
};

ClipboardState state;

// The pointer leads into the vector, so it holds only until a format is added or the list is
// cleared.
Format *Find(UINT id) {
  auto it = std::find_if(state.formats.begin(), state.formats.end(),
                         [id](const Format &format) { return format.id == id; });
  return it == state.formats.end() ? nullptr : &*it;
}

// Lets go of one format's data; the clipboard deletes the bitmaps and blocks it owns.
void ReleaseData(const Format &format) {
  // A format listed without data owns nothing to release.
  if (format.data == nullptr)
    return;
  if (format.id == CF_BITMAP)
    StandinDestroyBitmap(static_cast<HBITMAP>(format.data));
  else if (format.id == CF_DIB || format.id == CF_DIBV5)
    StandinDestroyBlock(format.data);
  else if (format.id == CF_TEXT)
    state.text.clear();
}

void ReleaseAll() {
  for (const Format &format : state.formats)
    ReleaseData(format);
  state.formats.clear();
}

// Adds a format at the end of the listing, or replaces its data where it is listed already.
void Put(UINT id, HANDLE data) {
  // A format already listed keeps its position, so replacing data does not change the enumeration
  // order.
  if (Format *present = Find(id)) {
    // Putting the same handle again must not release it, or the entry would keep a handle to
    // something just destroyed.
    if (present->data != data)
      ReleaseData(*present);
    present->data = data;
  } else {
    state.formats.push_back(Format{id, data});
  }
}

} // namespace

BOOL WINAPI OpenClipboard(HWND) {
  StandinTrace("OpenClipboard");
  // The call is logged before this test, so refused attempts appear in the log too.
  if (StandinCallFails(StandinCall::OpenClipboard) || state.heldByOther)
    return FALSE;
  // Windows lets the window that has it open open it again; count every success.
  if (!state.openByUs) {
    // Only a first opening clears the emptied mark; opening again while open keeps the right to
    // set data.
    state.openByUs = true;
    state.emptiedSinceOpen = false;
  }
  ++state.opens;
  return TRUE;
}

BOOL WINAPI CloseClipboard() {
  StandinTrace("CloseClipboard");
  if (!state.openByUs)
    return FALSE;
  // One close ends the opening however often it was opened: two opens and one close leave the
  // counts at 2 and 1 with the clipboard closed.
  state.openByUs = false;
  state.emptiedSinceOpen = false;
  ++state.closes;
  return TRUE;
}

BOOL WINAPI EmptyClipboard() {
  StandinTrace("EmptyClipboard");
  if (!state.openByUs)
    return FALSE;
  ReleaseAll();
  state.emptiedSinceOpen = true;
  // Advances even when there was nothing to empty.
  ++state.sequence;
  return TRUE;
}

UINT WINAPI EnumClipboardFormats(UINT format) {
  StandinTrace("EnumClipboardFormats");
  if (!state.openByUs)
    return 0;
  const std::vector<Format> &formats = state.formats;
  if (format == 0)
    return formats.empty() ? 0 : formats.front().id;
  // Each step finds the given format and returns its successor: with CF_DIB then CF_BITMAP listed,
  // 0 gives 8, 8 gives 2 and 2 gives 0. An unlisted format also gives 0. Writing i + 1 < size()
  // avoids the wraparound of size() - 1 on an empty list.
  for (std::size_t i = 0; i + 1 < formats.size(); ++i)
    if (formats[i].id == format)
      return formats[i + 1].id;
  return 0;
}

HANDLE WINAPI GetClipboardData(UINT uFormat) {
  StandinTrace("GetClipboardData " + FormatName(uFormat));
  if (StandinCallFails(StandinCall::GetClipboardData) || !state.openByUs)
    return nullptr;
  const Format *format = Find(uFormat);
  // Null covers both an unlisted format and a listed one without data; enumeration tells them
  // apart.
  return format == nullptr ? nullptr : format->data;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
  StandinTrace("SetClipboardData " + FormatName(uFormat));
  // Every refusal comes before Put, so a failed call leaves the contents, the sequence number and
  // the caller's ownership unchanged.
  if (StandinCallFails(StandinCall::SetClipboardData) || !state.openByUs ||
      !state.emptiedSinceOpen || hMem == nullptr)
    return nullptr;
  if (uFormat == CF_BITMAP && !StandinDescribeBitmap(hMem).exists)
    return nullptr;
  Put(uFormat, hMem);
  ++state.sequence;
  return hMem;
}

DWORD WINAPI GetClipboardSequenceNumber() {
  StandinTrace("GetClipboardSequenceNumber");
  return state.sequence;
}

void StandinPutClipboardBitmap(HBITMAP bitmap) {
  Put(CF_BITMAP, bitmap);
  ++state.sequence;
}

void StandinPutClipboardBlock(UINT format, const std::vector<uint8_t> &bytes) {
  Put(format, StandinCreateBlock(bytes));
  ++state.sequence;
}

void StandinPutClipboardDib(UINT format, const std::vector<uint8_t> &bytes, HBITMAP converted) {
  // The block goes first so that a newly added bitmap is listed after it. Each of the two calls
  // advances the sequence number, so this counts as two changes.
  StandinPutClipboardBlock(format, bytes);
  StandinPutClipboardBitmap(converted);
}

void StandinPutClipboardText(std::string newText) {
  // Must precede the assignment of the text: if CF_TEXT was listed with another handle, Put
  // releases that data and clears state.text, which would wipe the new text.
  Put(CF_TEXT, kTextHandle);
  state.text = std::move(newText);
  ++state.sequence;
}

void StandinClearClipboard() {
  // Acts as another program, so it neither needs the clipboard open nor sets the emptied mark that
  // SetClipboardData requires.
  ReleaseAll();
  ++state.sequence;
}

void StandinHoldClipboardOpen(bool heldByOtherProgram) {
  // Affects later openings only; an opening this program already has stays usable.
  state.heldByOther = heldByOtherProgram;
}

std::vector<UINT> StandinClipboardFormats() {
  std::vector<UINT> present;
  for (const Format &format : state.formats)
    present.push_back(format.id);
  // Sorts the copy, leaving the listing order in the state as it was.
  std::sort(present.begin(), present.end());
  return present;
}

HBITMAP StandinClipboardBitmap() {
  const Format *format = Find(CF_BITMAP);
  return format == nullptr ? nullptr : static_cast<HBITMAP>(format->data);
}

std::string StandinClipboardText() {
  return state.text;
}

bool StandinClipboardIsOpen() {
  return state.openByUs;
}

int StandinClipboardOpenCount() {
  return state.opens;
}

int StandinClipboardCloseCount() {
  return state.closes;
}

void StandinResetClipboard() {
  // Must come before the state is replaced, since the list holds the handles needed to destroy the
  // owned bitmaps and blocks. The assignment then also ends any hold and zeroes the counts and the
  // sequence number.
  ReleaseAll();
  state = ClipboardState{};
}
