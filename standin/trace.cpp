/*
 * Keeps one process-wide list of event strings, appended in call order until it is cleared.
 */
#include "standin/trace.h"
#include "standin/areas.h"

#include <utility>

namespace {
std::vector<std::string> traceLog;
}

void StandinTrace(std::string event) {
  traceLog.push_back(std::move(event));
}

const std::vector<std::string> &StandinTraceLog() {
  return traceLog;
}

void StandinClearTrace() {
  traceLog.clear();
}
