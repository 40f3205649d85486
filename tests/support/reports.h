// The error reports a native test saw, and the one text a report has.
#pragma once

#include <string>
#include <vector>

// The message of every box shown so far, in order, without the "** " before it and the help text
// after it; a box of any other form is a test failure and shows as "<malformed>".
std::vector<std::string> ReportedMessages();

// The whole text of the report of `message`.
std::string ReportText(const std::string &message);
