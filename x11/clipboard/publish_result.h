#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "x11/clipboard/x_clipboard.h"

// Puts the result block on the CLIPBOARD as image/png and image/bmp, each made on its first
// request, served by a background process of its own until something else is copied. `since` is
// the server time taken before capture: a copy made after it stays on the clipboard, and the run
// reports "Clipboard error" and returns false. Once it returns true the connection belongs to the
// background process: the caller must not use clipboard.display again. The background process
// lets go of `lockFd`, so the next run may start while it serves. With `resultAlpha`, the
// result's alpha block, the files keep the alpha: an RGBA PNG and a 32-bit BMP with an alpha mask.
bool PublishResult(XClipboard &clipboard, HGLOBAL result, int32_t width, int32_t height, Time since,
                   int lockFd, HGLOBAL resultAlpha = nullptr);
