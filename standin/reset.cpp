#include "standin/areas.h"

#include "standin/reset_control.h"
#include "standin/trace.h"

void StandinResetAll() {
  // The clipboard first: it deletes the bitmaps and blocks it owns through the other areas.
  StandinResetClipboard();
  StandinResetWindows();
  StandinResetGdi();
  StandinResetMemory();
  StandinResetMessageBoxes();
  StandinResetProcess();
  StandinResetFaults();
  StandinClearTrace();
}
