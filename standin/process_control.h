// Test controls and queries for the stand-in's process: the command line, the ANSI code page's
// lead bytes and named mutexes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32_api.h"

// What GetCommandLineA returns, exactly as given ("glimvar.exe" after a reset).
void StandinSetCommandLine(std::string line);
// Runs inside every GetCommandLineA call, before it returns: lets a test act at the moment the
// program reads its command line (for example, arm a failure for what comes next).
void StandinOnGetCommandLine(std::function<void()> hook);

// Chooses the lead bytes IsDBCSLeadByte reports: 932 (Japanese) has 0x81-0x9F and 0xE0-0xFC;
// 936, 949 and 950 have 0x81-0xFE; every other code page (1252 after a reset) is single-byte.
void StandinSetAnsiCodePage(UINT codePage);

// Another process already holds the named mutex: CreateMutexA then opens it and sets
// ERROR_ALREADY_EXISTS, as for a second instance.
void StandinCreateMutexElsewhere(std::string name);
// Another process holds an object of another kind (an event) under the name: CreateMutexA with it
// then fails with ERROR_INVALID_HANDLE and returns null.
void StandinCreateEventElsewhere(std::string name);

struct StandinMutexRequest {
  bool securityAttributes; // a SECURITY_ATTRIBUTES record was passed
  BOOL initialOwner;
  std::string name; // "" for an unnamed mutex
  HANDLE result;
};
// Every CreateMutexA call since the last reset, in order.
const std::vector<StandinMutexRequest> &StandinMutexRequests();
