// Test controls and queries for the stand-in's clipboard.
//
// Model: one clipboard shared with "other programs". It is closed, open by this program (whatever
// window it names, null included) or held open by another program. It lists formats in the order
// they were put, EnumClipboardFormats giving them in that order: CF_BITMAP as a bitmap that the
// clipboard owns (deleted when it is emptied or replaced), CF_DIB and CF_DIBV5 as global blocks
// that it owns, CF_TEXT as text kept by the stand-in. A listed format may have no data behind it,
// as when the system cannot convert an image or an owner renders nothing on request. Every change
// of contents (emptying, setting, a control below that puts or clears) advances the sequence
// number that GetClipboardSequenceNumber gives. OpenClipboard fails while another program holds it;
// EmptyClipboard and CloseClipboard work only while this program has it open; SetClipboardData
// works only after EmptyClipboard in the same opening made this program the owner, which is what
// Windows requires of a writer. A null owner window is accepted, as the program opens with one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32_api.h"

// Adds (or replaces) CF_BITMAP with `bitmap`, which the clipboard then owns; null lists CF_BITMAP
// with no data behind it. Not traced.
void StandinPutClipboardBitmap(HBITMAP bitmap);
// Adds (or replaces) a packed DIB in `format` (CF_DIB or CF_DIBV5) as a block of exactly these
// bytes, which the clipboard then owns. Not traced. Windows lists the formats it derives after the
// owner's, CF_BITMAP first: an owner's DIBs go before the bitmap, derived ones after it.
void StandinPutClipboardBlock(UINT format, const std::vector<uint8_t> &bytes);
// The same followed in the listing by the CF_BITMAP the system derives from it: `converted`, which
// the clipboard then owns, or null when the system cannot convert it. Not traced.
void StandinPutClipboardDib(UINT format, const std::vector<uint8_t> &bytes, HBITMAP converted);
// Adds (or replaces) CF_TEXT. Not traced.
void StandinPutClipboardText(std::string text);
// Removes every format, deleting the clipboard's bitmap, as another program's EmptyClipboard would.
void StandinClearClipboard();
// While held, this program's OpenClipboard fails and the clipboard's contents stay as they are.
void StandinHoldClipboardOpen(bool heldByOtherProgram);

// Formats present, ascending (EnumClipboardFormats gives the listing order).
std::vector<UINT> StandinClipboardFormats();
// The CF_BITMAP data, or null.
HBITMAP StandinClipboardBitmap();
// The CF_TEXT data ("" when absent).
std::string StandinClipboardText();
// Open by this program (not counting another program's hold).
bool StandinClipboardIsOpen();
// Successful OpenClipboard and CloseClipboard calls since the last reset.
int StandinClipboardOpenCount();
int StandinClipboardCloseCount();
