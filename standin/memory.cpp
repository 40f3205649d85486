// Global memory: every block is a separate heap allocation of exactly its size, so the sanitizers
// see overruns, and GlobalReAlloc always moves the block and retires the old handle, so code that
// keeps a stale pointer or handle fails loudly.
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "platform/win32_api.h"
#include "standin/areas.h"
#include "standin/fault.h"
#include "standin/memory_control.h"
#include "standin/trace.h"

namespace {

constexpr std::size_t kMaxBlockBytes = std::size_t{1} << 30;

struct Block {
  unsigned char *bytes = nullptr;
  SIZE_T size = 0;
  int locks = 0;
};

struct MemoryState {
  std::map<HGLOBAL, Block> blocks;
  uintptr_t nextHandle = 0x10000;
  std::vector<StandinLockEvent> lockEvents;
  bool fillUndefined = true;
};

MemoryState state;

HGLOBAL NewHandle() {
  state.nextHandle += 16;
  return reinterpret_cast<HGLOBAL>(state.nextHandle);
}

Block *Find(HGLOBAL handle) {
  auto it = state.blocks.find(handle);
  return it == state.blocks.end() ? nullptr : &it->second;
}

unsigned char *NewBytes(SIZE_T size) {
  // A zero-sized block still gets a distinct allocation, as a live handle needs one.
  return new (std::nothrow) unsigned char[size == 0 ? 1 : size];
}

} // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  StandinTrace("GlobalAlloc");
  if (StandinCallFails(StandinCall::GlobalAlloc) || dwBytes > kMaxBlockBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  unsigned char *bytes = NewBytes(dwBytes);
  if (bytes == nullptr)
    return nullptr;
  // Without GMEM_ZEROINIT the content is undefined; fill it with a pattern rather than zeros.
  if ((uFlags & GMEM_ZEROINIT) || state.fillUndefined)
    std::memset(bytes, (uFlags & GMEM_ZEROINIT) ? 0 : 0xCD, dwBytes);
  HGLOBAL handle = NewHandle();
  state.blocks[handle] = Block{bytes, dwBytes, 0};
  return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  Block *block = Find(hMem);
  if (block == nullptr)
    return nullptr;
  ++block->locks;
  state.lockEvents.push_back(StandinLockEvent{hMem, block->size, true});
  return block->bytes;
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  Block *block = Find(hMem);
  if (block == nullptr || block->locks == 0)
    return FALSE;
  --block->locks;
  state.lockEvents.push_back(StandinLockEvent{hMem, block->size, false});
  return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  StandinTrace("GlobalReAlloc");
  if (StandinCallFails(StandinCall::GlobalReAlloc)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block *block = Find(hMem);
  // A locked block cannot move, and the stand-in always moves.
  if (block == nullptr || block->locks > 0 || dwBytes > kMaxBlockBytes)
    return nullptr;
  unsigned char *bytes = NewBytes(dwBytes);
  if (bytes == nullptr)
    return nullptr;
  SIZE_T kept = dwBytes < block->size ? dwBytes : block->size;
  std::memcpy(bytes, block->bytes, kept);
  // Added bytes are cleared only with GMEM_ZEROINIT; otherwise they hold a recognisable pattern.
  if ((uFlags & GMEM_ZEROINIT) || state.fillUndefined)
    std::memset(bytes + kept, (uFlags & GMEM_ZEROINIT) ? 0 : 0xCD, dwBytes - kept);
  delete[] block->bytes;
  state.blocks.erase(hMem);
  HGLOBAL handle = NewHandle();
  state.blocks[handle] = Block{bytes, dwBytes, 0};
  return handle;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  StandinTrace("GlobalFree");
  Block *block = Find(hMem);
  if (block == nullptr)
    return hMem;
  delete[] block->bytes;
  state.blocks.erase(hMem);
  return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
  Block *block = Find(hMem);
  return block == nullptr ? 0 : block->size;
}

HGLOBAL StandinCreateBlock(const std::vector<uint8_t> &bytes) {
  unsigned char *copy = NewBytes(bytes.size());
  if (!bytes.empty())
    std::memcpy(copy, bytes.data(), bytes.size());
  HGLOBAL handle = NewHandle();
  state.blocks[handle] = Block{copy, bytes.size(), 0};
  return handle;
}

void StandinDestroyBlock(HGLOBAL handle) {
  Block *block = Find(handle);
  if (block == nullptr)
    return;
  delete[] block->bytes;
  state.blocks.erase(handle);
}

void StandinFillUndefinedBytes(bool fill) {
  state.fillUndefined = fill;
}

int StandinLiveBlockCount() {
  return static_cast<int>(state.blocks.size());
}

int StandinLockedBlockCount() {
  int locked = 0;
  for (const auto &entry : state.blocks)
    locked += entry.second.locks > 0 ? 1 : 0;
  return locked;
}

const std::vector<StandinLockEvent> &StandinLockEvents() {
  return state.lockEvents;
}

void StandinResetMemory() {
  for (auto &entry : state.blocks)
    delete[] entry.second.bytes;
  // Handles keep counting up, so one kept from before the reset never names a new block.
  const uintptr_t nextHandle = state.nextHandle;
  state = MemoryState{};
  state.nextHandle = nextHandle;
}
