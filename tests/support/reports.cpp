#include "tests/support/reports.h"

#include <gtest/gtest.h>

#include "command/report_error.h"
#include "standin/messagebox_control.h"

std::vector<std::string> ReportedMessages() {
  const std::string help = kHelpText;
  std::vector<std::string> messages;
  for (const StandinMessageBox &box : StandinMessageBoxes()) {
    const std::string &text = box.text;
    // The length test comes first: it keeps the subtraction below from wrapping on a short text.
    if (text.size() < 3 + help.size() || text.compare(0, 3, "** ") != 0 ||
        text.compare(text.size() - help.size(), help.size(), help) != 0) {
      ADD_FAILURE() << "not an error report: " << text;
      messages.push_back("<malformed>");
      continue;
    }
    messages.push_back(text.substr(3, text.size() - 3 - help.size()));
  }
  return messages;
}

std::string ReportText(const std::string &message) {
  return "** " + message + kHelpText;
}
