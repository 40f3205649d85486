#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "wayland/clipboard/wayland_clipboard.h"

// Reads the image on the seat's selection into a new DIB image block and gives its size, as the
// X capture does: of the types offered, a lossless one first; one deadline for the whole read;
// the same largest file. Null after reporting "Clipboard empty" (nothing offered, or no image
// type) or "Clipboard error" (an owner that does not finish in time, a file too large, a damaged
// one). The file goes to its decoder, on a thread of its own, as the owner writes it. Remembers
// which selection it read, for the publish to tell a copy made since. The selection itself is
// left as it was.
//
// With `alpha` given, an image with transparency also gives its alpha block there, as on X.
HGLOBAL CaptureWaylandImage(WaylandClipboard &clipboard, int32_t *width, int32_t *height,
                            HGLOBAL *alpha = nullptr);
