#!/usr/bin/python3
"""Pastes the clipboard's image as a GTK 3 program does, for the desktop tests.

  paste_gtk.py image OUT.png        Gtk.Clipboard.wait_for_image(), as a GTK program pastes
  paste_gtk.py TYPE OUT.png         the data of TYPE (image/png, image/bmp) through the
                                    GdkPixbuf loader of that type

Writes the pixbuf as OUT.png (RGBA when it has alpha) and prints "alpha" or "no alpha". Exit
status 0 when an image was pasted.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GdkPixbuf, Gtk  # noqa: E402


def main():
    what, out = sys.argv[1], sys.argv[2]
    clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
    if what == "image":
        pixbuf = clipboard.wait_for_image()
    else:
        data = clipboard.wait_for_contents(Gdk.Atom.intern(what, False))
        if data is None or data.get_length() <= 0:
            print("nothing of", what, file=sys.stderr)
            return 1
        loader = GdkPixbuf.PixbufLoader.new_with_mime_type(what)
        loader.write(data.get_data())
        loader.close()
        pixbuf = loader.get_pixbuf()
    if pixbuf is None:
        print("no image", file=sys.stderr)
        return 1
    pixbuf.savev(out, "png", [], [])
    print("alpha" if pixbuf.get_has_alpha() else "no alpha")
    return 0


sys.exit(main())
