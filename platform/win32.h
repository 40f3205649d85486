// The only header through which product code reaches the Win32 API. On Windows it is the real
// <windows.h>; on Linux it is our stand-in, which declares the same names and signatures for the
// subset the program uses.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "standin/win32.h"
#endif
