// What the window manager is told about each of the program's top-level windows, in one place
// for the report box and the preview: the ICCCM properties (WM_NAME, WM_ICON_NAME, WM_CLASS,
// WM_CLIENT_MACHINE, WM_NORMAL_HINTS, WM_HINTS, WM_PROTOCOLS) and the EWMH ones (_NET_WM_NAME,
// _NET_WM_PID, _NET_WM_WINDOW_TYPE, _NET_WM_STATE).
#pragma once

#include <X11/Xlib.h>

struct WindowSetUp {
  // WM_CLASS, instance and class alike.
  const char *className;
  // WM_NAME, WM_ICON_NAME and _NET_WM_NAME; 7-bit text.
  const char *title;
  // The _NET_WM_WINDOW_TYPE atom's name, e.g. "_NET_WM_WINDOW_TYPE_DIALOG".
  const char *windowType;
  // The _NET_WM_STATE atoms' names the window is mapped with; unused entries are null.
  const char *states[2];
  // Above 0: the window keeps this size and is placed by its centre (WM_NORMAL_HINTS).
  int fixedWidth;
  int fixedHeight;
  // Motif's hints asking for no decorations, for managers that know no full-screen state.
  bool undecorated;
};

// Writes the properties on a window not yet mapped. The window takes the input focus when the
// manager gives it (WM_HINTS) and asks for the manager's close to come as WM_DELETE_WINDOW rather
// than to be killed (WM_PROTOCOLS); its position and size are the user's (USPosition, USSize).
void SetUpTopLevelWindow(Display *display, Window window, const WindowSetUp &setUp);
