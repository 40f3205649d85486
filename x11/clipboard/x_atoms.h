// Every atom the Linux program names, in one table interned once per connection (one round trip
// for all of them, by XInternAtoms).
#pragma once

#include <X11/Xlib.h>

struct XAtoms {
  // The selection and the targets every owner answers (ICCCM 2.6.2), and INCR's type.
  Atom clipboard = None, targets = None, timestamp = None, multiple = None, atomPair = None,
       incr = None;
  // Text, as the report box offers its own.
  Atom utf8String = None, text = None;
  // Images, as capture takes them (best first) and publish offers them.
  Atom imagePng = None, imageBmp = None, imageXBmp = None, imageXMsBmp = None, imageJpeg = None,
       imageJpg = None, imagePjpeg = None;
  // The program's own: where a fetched selection is put, the property whose change tells the
  // server's time, and the selection that keeps two runs on one display apart.
  Atom receive = None, timeProbe = None, runGuard = None;
  // The window manager's close (ICCCM 4.2.8).
  Atom wmProtocols = None, wmDeleteWindow = None;
};

// Interns the whole table on this connection; false when the server refuses.
bool InternXAtoms(Display *display, XAtoms *atoms);
