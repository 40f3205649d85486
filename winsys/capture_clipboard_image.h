#pragma once

#include <cstdint>

#include "platform/win32.h"

// Reads the clipboard bitmap (any colour depth) into a new 24-bit DIB image block and gives its
// size, and the clipboard's sequence number as it stood when the bitmap was read, so that publish
// can tell whether another program has changed the clipboard since. Returns null after one error
// report ("Clipboard empty" or "Clipboard error").
HGLOBAL CaptureClipboardImage(int32_t *width, int32_t *height, DWORD *sequence);
