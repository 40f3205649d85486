// The report box of the Linux program: what a Windows message box with one OK button shows.
#pragma once

// Shows a dialog captioned `caption` that holds `text` (line feeds break its lines, lines too
// long for the box wrap at their blanks) in an antialiased sans font, with one OK button, centred
// on the monitor that holds the pointer. Enter, Escape, Space, a click on OK and the window
// manager's close end it; Ctrl+C offers the text on the CLIPBOARD selection, as a Windows message
// box copies its text, and a copy still there when the box closes is served on by a background
// process until something else is copied. The box talks to the display DISPLAY names over a
// connection of its own; without a display, or without the report box's module (loaded on the
// first call, window_modules.h), it writes the caption and the text to stderr. Returns once the
// box is closed.
void ShowReportWindow(const char *caption, const char *text);
