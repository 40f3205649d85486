/*
 * Has nothing to reset and reads each block's lock count through GlobalFlags.
 */
#include "platform_state.h"

void ResetPlatformState() {}

bool MarksUndefinedBytes() {
  return false;
}

bool NoneLocked(std::initializer_list<HGLOBAL> blocks) {
  for (HGLOBAL block : blocks)
    if ((GlobalFlags(block) & GMEM_LOCKCOUNT) != 0)
      return false;
  return true;
}
