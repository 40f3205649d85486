// The process: last error, command line, ANSI code page lead bytes and named mutexes. Mutexes live
// in one namespace shared with the "other processes" a test sets up; nothing is ever released,
// because the program never releases its mutex and a reset stands for the end of the process.
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "standin/process_control.h"
#include "standin/trace.h"

namespace {

DWORD lastError = ERROR_SUCCESS;
std::string commandLine = "glimvar.exe";
std::function<void()> onGetCommandLine;
UINT ansiCodePage = 1252;
std::map<std::string, HANDLE> namedMutexes;
std::set<std::string> namedEvents;
std::vector<StandinMutexRequest> mutexRequests;
bool failNextMutex = false;
DWORD failNextMutexError = ERROR_SUCCESS;
uintptr_t nextMutexHandle = 0x30000;

HANDLE NewMutexHandle() {
  nextMutexHandle += 4;
  return reinterpret_cast<HANDLE>(nextMutexHandle);
}

} // namespace

DWORD WINAPI GetLastError() {
  return lastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
  lastError = dwErrCode;
}

LPSTR WINAPI GetCommandLineA() {
  StandinTrace("GetCommandLineA");
  if (onGetCommandLine)
    onGetCommandLine();
  return commandLine.data();
}

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) {
  switch (ansiCodePage) {
  case 932:
    return (TestChar >= 0x81 && TestChar <= 0x9F) || (TestChar >= 0xE0 && TestChar <= 0xFC);
  case 936:
  case 949:
  case 950:
    return TestChar >= 0x81 && TestChar <= 0xFE;
  default:
    return FALSE;
  }
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                           LPCSTR lpName) {
  std::string name = lpName ? lpName : "";
  StandinTrace("CreateMutexA " + name);
  HANDLE result = nullptr;
  if (failNextMutex) {
    failNextMutex = false;
    SetLastError(failNextMutexError);
  } else if (namedEvents.count(name) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
  } else if (!name.empty() && namedMutexes.count(name) != 0) {
    // Opens the existing object; the initial-owner request is ignored, as on Windows.
    result = NewMutexHandle();
    SetLastError(ERROR_ALREADY_EXISTS);
  } else {
    result = NewMutexHandle();
    if (!name.empty())
      namedMutexes[name] = result;
    SetLastError(ERROR_SUCCESS);
  }
  mutexRequests.push_back({lpMutexAttributes != nullptr, bInitialOwner, name, result});
  return result;
}

void StandinSetCommandLine(std::string line) {
  commandLine = std::move(line);
}

void StandinOnGetCommandLine(std::function<void()> hook) {
  onGetCommandLine = std::move(hook);
}

void StandinSetAnsiCodePage(UINT codePage) {
  ansiCodePage = codePage;
}

void StandinCreateMutexElsewhere(std::string name) {
  namedMutexes[name] = NewMutexHandle();
}

void StandinCreateEventElsewhere(std::string name) {
  namedEvents.insert(std::move(name));
}

void StandinFailNextCreateMutex(DWORD error) {
  failNextMutex = true;
  failNextMutexError = error;
}

const std::vector<StandinMutexRequest> &StandinMutexRequests() {
  return mutexRequests;
}

void StandinResetProcess() {
  lastError = ERROR_SUCCESS;
  commandLine = "glimvar.exe";
  onGetCommandLine = nullptr;
  ansiCodePage = 1252;
  namedMutexes.clear();
  namedEvents.clear();
  mutexRequests.clear();
  failNextMutex = false;
  failNextMutexError = ERROR_SUCCESS;
}
