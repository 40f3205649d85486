// The process: last error, command line, ANSI code page lead bytes and named mutexes. Mutexes live
// in one namespace shared with the "other processes" a test sets up; nothing is ever released,
// because the program never releases its mutex and a reset stands for the end of the process.
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "standin/areas.h"
#include "standin/fault.h"
#include "standin/process_control.h"
#include "standin/trace.h"

namespace {

struct ProcessState {
  DWORD lastError = ERROR_SUCCESS;
  std::string commandLine = "glimvar.exe";
  std::function<void()> onGetCommandLine;
  UINT ansiCodePage = 1252;
  std::map<std::string, HANDLE> namedMutexes;
  std::set<std::string> namedEvents;
  std::vector<StandinMutexRequest> mutexRequests;
  uintptr_t nextMutexHandle = 0x30000;
};

ProcessState state;
HANDLE NewMutexHandle() {
  state.nextMutexHandle += 4;
  return reinterpret_cast<HANDLE>(state.nextMutexHandle);
}

} // namespace

DWORD WINAPI GetLastError() {
  return state.lastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
  state.lastError = dwErrCode;
}

LPSTR WINAPI GetCommandLineA() {
  StandinTrace("GetCommandLineA");
  if (state.onGetCommandLine)
    state.onGetCommandLine();
  return state.commandLine.data();
}

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) {
  switch (state.ansiCodePage) {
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
  if (StandinCallFails(StandinCall::CreateMutexA)) {
    SetLastError(ERROR_ACCESS_DENIED);
  } else if (state.namedEvents.count(name) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
  } else if (!name.empty() && state.namedMutexes.count(name) != 0) {
    // Opens the existing object; the initial-owner request is ignored, as on Windows.
    result = NewMutexHandle();
    SetLastError(ERROR_ALREADY_EXISTS);
  } else {
    result = NewMutexHandle();
    if (!name.empty())
      state.namedMutexes[name] = result;
    SetLastError(ERROR_SUCCESS);
  }
  state.mutexRequests.push_back({lpMutexAttributes != nullptr, bInitialOwner, name, result});
  return result;
}

void StandinSetCommandLine(std::string line) {
  state.commandLine = std::move(line);
}

void StandinOnGetCommandLine(std::function<void()> hook) {
  state.onGetCommandLine = std::move(hook);
}

void StandinSetAnsiCodePage(UINT codePage) {
  state.ansiCodePage = codePage;
}

void StandinCreateMutexElsewhere(std::string name) {
  state.namedMutexes[name] = NewMutexHandle();
}

void StandinCreateEventElsewhere(std::string name) {
  state.namedEvents.insert(std::move(name));
}

const std::vector<StandinMutexRequest> &StandinMutexRequests() {
  return state.mutexRequests;
}

void StandinResetProcess() {
  const uintptr_t nextMutexHandle = state.nextMutexHandle;
  state = ProcessState{};
  state.nextMutexHandle = nextMutexHandle;
}
