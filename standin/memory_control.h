// Test controls and queries for the stand-in's global memory. Blocks larger than 1 GiB fail to
// allocate, as in a 32-bit process that runs out of address space.
#pragma once

#include <vector>

#include "platform/win32_api.h"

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
