#include "platform_state.h"

#include "standin/memory_control.h"
#include "standin/reset_control.h"

void ResetPlatformState() {
  StandinResetAll();
}

bool MarksUndefinedBytes() {
  return true;
}

bool NoneLocked(std::initializer_list<HGLOBAL>) {
  return StandinLockedBlockCount() == 0;
}
