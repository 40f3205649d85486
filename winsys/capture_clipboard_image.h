#pragma once

#include <cstdint>

#include "platform/win32.h"

// Reads the clipboard bitmap (any colour depth) into a new 24-bit DIB image block and gives its
// size. Returns null after one error report ("Clipboard empty" or "Clipboard error").
HGLOBAL CaptureClipboardImage(int32_t *width, int32_t *height);
