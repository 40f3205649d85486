#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "x11/clipboard/x_clipboard.h"

// Reads the image on the CLIPBOARD selection into a new DIB image block and gives its size. Of
// the types offered, a lossless one is taken first. Null after reporting "Clipboard empty" (no
// image offered) or "Clipboard error" (an owner that does not answer in time, a refusal, a
// damaged file or one too large to hold). The clipboard itself is left as it was.
//
// With `alpha` given, an image with transparency also gives its alpha block there (the colour
// block then holds straight colour); `*alpha` is null for an image without, and for one whose
// every pixel turns out opaque, which so takes the path of any opaque image.
HGLOBAL CaptureClipboardImage(XClipboard &clipboard, int32_t *width, int32_t *height,
                              HGLOBAL *alpha = nullptr);
