// The help text of every report, apart from the box that shows it: it calls nothing of the
// platform, so programs that only read or check reports (the desktop tests' X client) link it
// without a message box.
#pragma once

// The help text that follows the message in every report (begins with a line feed, 13 lines).
extern const char kHelpText[];
