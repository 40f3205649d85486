#include "platform_state.h"

#include "standin/memory_control.h"
#include "standin/messagebox_control.h"

void ResetPlatformState() {
  StandinResetMemory();
  StandinResetMessageBoxes();
}

bool MarksUndefinedBytes() {
  return true;
}

bool NoneLocked(std::initializer_list<HGLOBAL>) {
  return StandinLockedBlockCount() == 0;
}
