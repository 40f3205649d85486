#include "x11/windows/window_setup.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cstring>
#include <unistd.h>

namespace {

Atom AtomOf(Display *display, const char *name) {
  return XInternAtom(display, name, False);
}

void SetAtoms(Display *display, Window window, const char *property, const Atom *atoms, int count) {
  XChangeProperty(display, window, AtomOf(display, property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(atoms), count);
}

// The ICCCM part. XSetWMProperties also writes WM_CLIENT_MACHINE, which EWMH asks for wherever
// _NET_WM_PID is set.
void SetIcccmProperties(Display *display, Window window, const WindowSetUp &setUp) {
  XTextProperty name;
  char *title = const_cast<char *>(setUp.title);
  XStringListToTextProperty(&title, 1, &name);
  XSizeHints *size = XAllocSizeHints();
  size->flags = USPosition | USSize;
  if (setUp.fixedWidth > 0 && setUp.fixedHeight > 0) {
    size->flags |= PMinSize | PMaxSize | PWinGravity;
    size->min_width = size->max_width = setUp.fixedWidth;
    size->min_height = size->max_height = setUp.fixedHeight;
    size->win_gravity = CenterGravity;
  }
  XWMHints *hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;
  hints->initial_state = NormalState;
  XClassHint *classHint = XAllocClassHint();
  classHint->res_name = const_cast<char *>(setUp.className);
  classHint->res_class = const_cast<char *>(setUp.className);
  XSetWMProperties(display, window, &name, &name, nullptr, 0, size, hints, classHint);
  XFree(classHint);
  XFree(hints);
  XFree(size);
  XFree(name.value);
  Atom deleteWindow = AtomOf(display, "WM_DELETE_WINDOW");
  XSetWMProtocols(display, window, &deleteWindow, 1);
}

void SetEwmhProperties(Display *display, Window window, const WindowSetUp &setUp) {
  XChangeProperty(display, window, AtomOf(display, "_NET_WM_NAME"), AtomOf(display, "UTF8_STRING"),
                  8, PropModeReplace, reinterpret_cast<const unsigned char *>(setUp.title),
                  static_cast<int>(std::strlen(setUp.title)));
  const long pid = getpid();
  XChangeProperty(display, window, AtomOf(display, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&pid), 1);
  const Atom type = AtomOf(display, setUp.windowType);
  SetAtoms(display, window, "_NET_WM_WINDOW_TYPE", &type, 1);
  Atom states[2];
  int count = 0;
  for (const char *state : setUp.states)
    if (state != nullptr)
      states[count++] = AtomOf(display, state);
  if (count > 0)
    SetAtoms(display, window, "_NET_WM_STATE", states, count);
}

} // namespace

void SetUpTopLevelWindow(Display *display, Window window, const WindowSetUp &setUp) {
  SetIcccmProperties(display, window, setUp);
  SetEwmhProperties(display, window, setUp);
  if (setUp.undecorated) {
    // Motif's hints: the decorations field alone, set to none.
    const long motif[5] = {2, 0, 0, 0, 0};
    const Atom motifHints = AtomOf(display, "_MOTIF_WM_HINTS");
    XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(motif), 5);
  }
}
