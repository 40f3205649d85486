#pragma once

#include <cstdint>

#include "platform/win32.h"

// Replaces everything on the clipboard with one screen-compatible bitmap drawn from the block.
// Returns false after reporting "Clipboard error". The block is only read.
bool PublishToClipboard(HGLOBAL block, int32_t width, int32_t height);
