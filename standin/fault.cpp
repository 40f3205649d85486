// The countdown fault injector, modelled on a failing allocator: every fallible call counts down,
// and the one that reaches zero fails.
#include <array>

#include "standin/areas.h"
#include "standin/fault.h"

namespace {

constexpr std::size_t kCallKinds = static_cast<std::size_t>(StandinCall::CreateWindowExA) + 1;

struct FaultState {
  int countdown = 0; // 0: no countdown running
  std::array<bool, kCallKinds> failEvery{};
  std::array<int, kCallKinds> made{};
  std::vector<StandinFault> faults;
  std::vector<StandinCall> calls;
};

FaultState state;

} // namespace

const char *StandinCallName(StandinCall call) {
  switch (call) {
  case StandinCall::CreateMutexA:
    return "CreateMutexA";
  case StandinCall::GlobalAlloc:
    return "GlobalAlloc";
  case StandinCall::GlobalReAlloc:
    return "GlobalReAlloc";
  case StandinCall::OpenClipboard:
    return "OpenClipboard";
  case StandinCall::GetClipboardData:
    return "GetClipboardData";
  case StandinCall::SetClipboardData:
    return "SetClipboardData";
  case StandinCall::GetDC:
    return "GetDC";
  case StandinCall::CreateCompatibleDC:
    return "CreateCompatibleDC";
  case StandinCall::CreateCompatibleBitmap:
    return "CreateCompatibleBitmap";
  case StandinCall::GetObjectA:
    return "GetObjectA";
  case StandinCall::GetDIBits:
    return "GetDIBits";
  case StandinCall::SetDIBitsToDevice:
    return "SetDIBitsToDevice";
  case StandinCall::RegisterClassA:
    return "RegisterClassA";
  case StandinCall::CreateWindowExA:
    return "CreateWindowExA";
  }
  return "?";
}

bool StandinCallFails(StandinCall call) {
  const std::size_t kind = static_cast<std::size_t>(call);
  const int ordinal = ++state.made[kind];
  state.calls.push_back(call);
  bool fails = state.failEvery[kind];
  // Testing for a positive value first keeps an idle countdown at 0. With 2 armed, the next call
  // leaves 1 and passes, and the one after reaches 0 and fails. A call that a standing failure
  // already fails still uses up a step.
  if (state.countdown > 0 && --state.countdown == 0)
    fails = true;
  if (fails)
    state.faults.push_back(StandinFault{call, ordinal});
  return fails;
}

void StandinFailNthCall(int n) {
  state.countdown = n;
}

void StandinFailEveryCall(StandinCall call) {
  state.failEvery[static_cast<std::size_t>(call)] = true;
}

const std::vector<StandinFault> &StandinFaults() {
  return state.faults;
}

const std::vector<StandinCall> &StandinFallibleCalls() {
  return state.calls;
}

void StandinResetFaults() {
  state = FaultState{};
}
