// A log of the stand-in's calls in the order they happened, shared by every area of the stand-in,
// so tests can check the order of operations across the clipboard, GDI, windows and reports. Each
// entry is the Win32 function's name, optionally followed by a space and a short detail
// ("GetClipboardData CF_BITMAP").
#pragma once

#include <string>
#include <vector>

const std::vector<std::string> &StandinTraceLog();
void StandinClearTrace();
