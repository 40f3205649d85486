// The background process that holds the result on the seat's selection.
#pragma once

#include <cstdint>

#include "wayland/clipboard/wayland_clipboard.h"

// What the publishing run is told through its pipe.
constexpr char kServing = 'y';
constexpr char kNotServing = 'n'; // a copy made since the capture, or no answer

// Takes the selection for the result (the 24-bit bottom-up rows of a width × height block, and
// with `alphaRows` its alpha block's, which the files then keep), unless a copy was made since the
// capture; tells the run which through `toRun`, after letting go of `lockFd`; then serves until
// the compositor cancels the source and returns.
void ServeWaylandSelection(WaylandClipboard &clipboard, const uint8_t *rows,
                           const uint8_t *alphaRows, int32_t width, int32_t height, int lockFd,
                           int toRun);
