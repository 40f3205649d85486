// The memory the code under test allocates, seen through the AddressSanitizer runtime's allocation
// hooks: the largest single allocation and the most bytes live at once since they were last set.
// Without the sanitizer there are no hooks, and the tests that need them skip.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define GLIMVAR_ALLOCATION_HOOKS 1

extern std::atomic<size_t> largestAllocation;
extern std::atomic<size_t> liveBytes;
extern std::atomic<size_t> mostLiveBytes;

// Installs the hooks once; whether they are in place.
bool InstallAllocationHooks();
#endif
