#pragma once

#include "platform/win32.h"

// The program: one resize job per process. Always returns 0.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR runtimeCommandLine,
                   int showCommand);
