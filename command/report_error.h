#pragma once

// Shows one error report: "** ", the message and the help text in one box captioned
// "Glimvar v1.0". Returns once the box is closed.
void ReportError(const char *message);

// The help text that follows the message in every report (begins with a line feed, 13 lines).
extern const char kHelpText[];
