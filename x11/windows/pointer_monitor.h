// The monitor the user is looking at: the one that holds the pointer.
#pragma once

#include <X11/Xlib.h>

struct MonitorRect {
  int x;
  int y;
  int width;
  int height;
};

// The RandR monitor of the screen that holds the pointer; the first monitor when the pointer is
// on none of them (or on another screen), the whole screen when the server lists no monitors.
MonitorRect PointerMonitor(Display *display, int screen);
