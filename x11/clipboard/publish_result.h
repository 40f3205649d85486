#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "x11/clipboard/x_clipboard.h"

// Puts the result block on the CLIPBOARD as image/png and image/bmp, served by a background
// process of its own until something else is copied (see serve_in_background.h for who owns the
// selection when); the PNG is made there as soon as the selection is its, before any paste asks,
// the BMP on its first request. `since` is the server time taken before capture: a copy made
// after it stays on the clipboard, and the run reports "Clipboard error" and returns false. The
// run's own connection stays the run's. With `resultAlpha`, the result's alpha block, the files
// keep the alpha: an RGBA PNG and a 32-bit BMP with an alpha mask.
bool PublishResult(XClipboard &clipboard, const char *displayName, HGLOBAL result, int32_t width,
                   int32_t height, Time since, HGLOBAL resultAlpha = nullptr);
