// The only header through which product code reaches the Win32 API. On Windows it is the real
// <windows.h>; elsewhere our declarations of the same names and signatures for the subset the
// programs use, implemented by the stand-in (tests) or by the Linux program.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/win32_api.h"
#endif
