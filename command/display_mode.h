#pragma once

#include <cstdint>

// What a run does with the result, chosen by the command's last character.
typedef int32_t DisplayMode;
constexpr DisplayMode ClipboardOnly = 0;       // no sign: replace the clipboard image
constexpr DisplayMode ClipboardAndScreen = +1; // '+': replace it and show the result full-screen
constexpr DisplayMode ScreenOnly = -1;         // '-': only show the result
