#pragma once

#include <cstdint>

#include "platform/win32.h"

// What the preview shows: the result block and its size. Null and zero until the run has made the
// result; written once, right after resampling, and only read afterwards, on every paint.
extern HGLOBAL displayBlock;
extern int32_t displayWidth;
extern int32_t displayHeight;
