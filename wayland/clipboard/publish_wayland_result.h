#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "wayland/clipboard/wayland_clipboard.h"

// Puts the result block on the seat's selection as image/png and image/bmp, served by a
// background process of its own until the compositor cancels the source (something else was
// copied); it makes the PNG as soon as it serves, the BMP on its first request. The background
// process takes the selection itself, so a run killed at any moment leaves either the copy or the
// served result, never an empty selection. Data control has no timestamps: a selection event since
// the capture means someone copied during the run, and then nothing is replaced and the run reports
// "Clipboard error". Once it returns, the connection is gone from this process whatever the
// outcome. The background process lets go of `lockFd` once it serves, so the next run may start
// while it does. With `resultAlpha`, the result's alpha block, the files keep the alpha: an RGBA
// PNG and a 32-bit BMP with an alpha mask.
bool PublishWaylandResult(WaylandClipboard &clipboard, HGLOBAL result, int32_t width,
                          int32_t height, int lockFd, HGLOBAL resultAlpha = nullptr);
