#pragma once

#include "command/report_text.h"

// Shows one error report: "** ", the message and the help text in one box captioned
// "Glimvar v1.0". Returns once the box is closed.
void ReportError(const char *message);
