/*
 * Finds the rectangle, in root window coordinates, of the monitor in use. PointerMonitor starts
 * from the whole screen and replaces it only when RandR lists a monitor with a real size.
 * HasMonitors guards the monitor request, and Holds is tried on the listed monitors until one
 * matches.
 */
#include "x11/windows/pointer_monitor.h"

#include <X11/extensions/Xrandr.h>

namespace {

// The right and bottom edges are exclusive: with two 1920-wide monitors side by side, x = 1920
// belongs to the second alone.
bool Holds(const XRRMonitorInfo &monitor, int x, int y) {
  return x >= monitor.x && x < monitor.x + monitor.width && y >= monitor.y &&
         y < monitor.y + monitor.height;
}

// Monitors came with RandR 1.5; older servers only give the screen.
bool HasMonitors(Display *display) {
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  return XRRQueryExtension(display, &eventBase, &errorBase) &&
         XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

} // namespace

MonitorRect PointerMonitor(Display *display, int screen) {
  const Window root = RootWindow(display, screen);
  MonitorRect rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  if (!HasMonitors(display))
    return rect;
  Window rootReturn = 0;
  Window child = 0;
  int pointerX = -1;
  int pointerY = -1;
  int windowX = 0;
  int windowY = 0;
  unsigned int buttons = 0;
  // False when the pointer is on another screen: its position then says nothing about this one.
  if (!XQueryPointer(display, root, &rootReturn, &child, &pointerX, &pointerY, &windowX, &windowY,
                     &buttons)) {
    // Root coordinates start at 0, so -1 matches no monitor and the first one is taken below.
    pointerX = -1;
    pointerY = -1;
  }
  int count = 0;
  XRRMonitorInfo *monitors = XRRGetMonitors(display, root, True, &count);
  if (monitors == nullptr)
    return rect;
  int chosen = -1;
  for (int i = 0; i < count && chosen < 0; ++i)
    if (Holds(monitors[i], pointerX, pointerY))
      chosen = i;
  if (chosen < 0 && count > 0)
    chosen = 0;
  // A monitor without width or height leaves the whole screen as the answer.
  if (chosen >= 0 && monitors[chosen].width > 0 && monitors[chosen].height > 0)
    rect = MonitorRect{monitors[chosen].x, monitors[chosen].y, monitors[chosen].width,
                       monitors[chosen].height};
  XRRFreeMonitors(monitors);
  return rect;
}
