#pragma once

#include <cstdint>

#include "platform/win32.h"

// Replaces everything on the clipboard with one screen-compatible bitmap drawn from the block,
// unless the clipboard's sequence number is no longer `capturedSequence`: then another program
// has put something newer since capture, and that stays. Returns false after reporting "Clipboard
// error". The block is only read.
bool PublishToClipboard(HGLOBAL block, int32_t width, int32_t height, DWORD capturedSequence);
