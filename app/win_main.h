#pragma once

#include "platform/win32.h"

// The program: one resize job per process. Returns the exit code, 0 on every path: after a
// preview it is the quit message's parameter, which the preview window always posts as 0.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR runtimeCommandLine,
                   int showCommand);
