// Test controls and queries for the stand-in's global memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/win32.h"

// Blocks larger than this fail to allocate, as on a 32-bit process that runs out of address space.
constexpr std::size_t kStandinMaxBlockBytes = std::size_t{1} << 30;

// A block holding exactly these bytes, as another program's GlobalAlloc would make it, and its
// release, as the clipboard frees the data it owns. Neither is traced.
HGLOBAL StandinCreateBlock(const std::vector<uint8_t> &bytes);
void StandinDestroyBlock(HGLOBAL block);

void StandinFailNextGlobalAlloc();
void StandinFailNextGlobalReAlloc();
// Whether bytes that GlobalAlloc (without GMEM_ZEROINIT) or GlobalReAlloc leave undefined are
// filled with 0xCD (the default, so tests can see which bytes were never written). A benchmark
// turns the fill off to time the program rather than the stand-in.
void StandinFillUndefinedBytes(bool fill);
int StandinLiveBlockCount();
// Blocks with a lock count above zero.
int StandinLockedBlockCount();
// One GlobalLock or GlobalUnlock of a live block, with the block's size at that moment, so tests
// can check which blocks were locked, in which order, and how large a block was while it was
// written. Kept apart from the shared call log, whose entries other areas compare exactly.
struct StandinLockEvent {
  HGLOBAL block;
  SIZE_T size;
  bool locked; // true for GlobalLock, false for GlobalUnlock
};
const std::vector<StandinLockEvent> &StandinLockEvents();

// Frees every block, clears armed failures and the lock events, and turns the fill back on.
void StandinResetMemory();
