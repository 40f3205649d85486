/*
 * Collects named cases in a list and runs the selected ones in the order they were added. A case
 * has no result of its own: checks raise a shared failure counter, which RunCases clears before
 * each case and reads after it.
 */
#include "tests/wine/harness.h"

#include "platform/win32.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

struct CaseEntry {
  std::string name;
  std::function<void()> run;
};

// A running case must not add another, because growing the vector would invalidate the loop in
// RunCases.
static std::vector<CaseEntry> &Cases() {
  static std::vector<CaseEntry> cases;
  return cases;
}

static int failuresInCase = 0;

static std::string namePrefix;

void SetCaseNamePrefix(const std::string &prefix) {
  namePrefix = prefix;
}

void AddCase(const std::string &name, std::function<void()> run) {
  // The prefix becomes part of the stored name, so filters match it too and later prefix changes
  // leave this case alone.
  Cases().push_back(CaseEntry{namePrefix + name, std::move(run)});
}

void RecordFailure(const char *file, int line, const std::string &what) {
  const char *base = std::strrchr(file, '/');
  std::printf("  %s:%d: %s\n", base ? base + 1 : file, line, what.c_str());
  std::fflush(stdout);
  ++failuresInCase;
}

static bool Selected(const std::string &name, int filterCount, char **filters) {
  if (filterCount == 0) {
    return true;
  }
  for (int i = 0; i < filterCount; ++i) {
    if (name.find(filters[i]) != std::string::npos) {
      return true;
    }
  }
  return false;
}

int RunCases(int filterCount, char **filters) {
  int passed = 0, failed = 0;
  for (const CaseEntry &entry : Cases()) {
    if (!Selected(entry.name, filterCount, filters)) {
      continue;
    }
    std::printf("[ RUN  ] %s\n", entry.name.c_str());
    std::fflush(stdout);
    failuresInCase = 0;
    DWORD start = GetTickCount();
    // REQUIRE records its failure before it throws, so CaseAborted needs no second record. Either
    // exception ends just this case.
    try {
      entry.run();
    } catch (const CaseAborted &) {
    } catch (const std::exception &e) {
      RecordFailure(__FILE__, __LINE__, std::string("exception: ") + e.what());
    }
    DWORD took = GetTickCount() - start;
    if (failuresInCase == 0) {
      ++passed;
      std::printf("[  OK  ] %s (%lu ms)\n", entry.name.c_str(), static_cast<unsigned long>(took));
    } else {
      ++failed;
      std::printf("[ FAIL ] %s (%lu ms)\n", entry.name.c_str(), static_cast<unsigned long>(took));
    }
    std::fflush(stdout);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed;
}
