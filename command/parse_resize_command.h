#pragma once

#include <cstdint>

#include "command/display_mode.h"

// Turns the command text and the source size into the target size and the display mode. Returns
// true on success; on failure one or two error reports have been shown and the caller ends the run.
bool ParseResizeCommand(const char *command, int32_t sourceWidth, int32_t sourceHeight,
                        int32_t *targetWidth, int32_t *targetHeight, DisplayMode *mode);

// Reads one number text cut from the compacted command: 1..4000, or 0 after exactly one report.
int32_t ParseSizeNumber(const char *text);
