// Test controls and queries for the stand-in's global memory.
#pragma once

#include <cstddef>

// Blocks larger than this fail to allocate, as on a 32-bit process that runs out of address space.
constexpr std::size_t kStandinMaxBlockBytes = std::size_t{1} << 30;

void StandinFailNextGlobalAlloc();
void StandinFailNextGlobalReAlloc();
int StandinLiveBlockCount();
// Blocks with a lock count above zero.
int StandinLockedBlockCount();
// Frees every block and clears armed failures.
void StandinResetMemory();
