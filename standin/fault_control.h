// Test controls for the stand-in's one way of making calls fail: a countdown over every fallible
// call, whatever its kind, and a standing failure of one kind. Each failure is recorded.
//
// A failed call returns what the real one returns on failure (null, 0 or FALSE), changes nothing
// and sets the last error the real one would: ERROR_NOT_ENOUGH_MEMORY for global memory,
// ERROR_ACCESS_DENIED for the mutex.
#pragma once

#include <vector>

enum class StandinCall {
  CreateMutexA,
  GlobalAlloc,
  GlobalReAlloc,
  OpenClipboard,
  GetClipboardData,
  SetClipboardData,
  GetDC,
  CreateCompatibleDC,
  CreateCompatibleBitmap,
  GetObjectA,
  GetDIBits,
  SetDIBitsToDevice,
  RegisterClassA,
  CreateWindowExA,
};
const char *StandinCallName(StandinCall call);

// The nth fallible call from now fails (1: the very next one); the calls before it and after it
// go through, unless a standing failure below says otherwise.
void StandinFailNthCall(int n);
// Every call of this kind fails from now on.
void StandinFailEveryCall(StandinCall call);

struct StandinFault {
  StandinCall call;
  int ordinal; // which call of its kind it was since the last reset, from 1
};
// Every call made to fail since the last reset, in order.
const std::vector<StandinFault> &StandinFaults();
// Every fallible call since the last reset, failed or not, in order.
const std::vector<StandinCall> &StandinFallibleCalls();
