#pragma once

#include <cstdint>

#include "platform/win32.h"

// Makes a new DIB image block of dstW × dstH from the source block: area averaging when the
// target is no larger than the source in either axis, bilinear interpolation in hundredths of a
// source pixel otherwise. Returns null after reporting "Clipboard error" when the block cannot be
// made. Both blocks are unlocked on return; the source is never changed.
HGLOBAL ResampleDib(HGLOBAL source, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);
