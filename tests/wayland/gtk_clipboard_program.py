#!/usr/bin/python3
"""A GTK3 program copying and pasting pictures as a user does, for the Wayland tests.

    gtk_clipboard_program.py DIR

Shows a window and does what DIR/command says (one line: "copy FILE", or "paste TYPE OUT") when
a key is pressed in it: a copy is made with that key's event, as Wayland programs copy, and a
paste reads the clipboard as TYPE into OUT. With GLIMVAR_GTK_NO_KEY=1 a command is done as soon
as it is written, for desktops where no key can be sent. After each it writes DIR/done (the
command's line and "ok" or "failed"). Writes DIR/ready when its window has the keyboard focus.
"""
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402

folder = sys.argv[1]
clipboard = None
without_key = os.environ.get("GLIMVAR_GTK_NO_KEY") == "1"


def tell(name, text):
    with open(os.path.join(folder, name + ".new"), "w") as out:
        out.write(text + "\n")
    os.replace(os.path.join(folder, name + ".new"), os.path.join(folder, name))


def take_command():
    path = os.path.join(folder, "command")
    try:
        with open(path) as command:
            line = command.read().strip()
        os.remove(path)
        return line
    except FileNotFoundError:
        return None


def run(line):
    words = line.split(" ")
    ok = False
    if words[0] == "copy" and len(words) == 2:
        clipboard.set_image(GdkPixbuf.Pixbuf.new_from_file(words[1]))
        clipboard.store()
        ok = True
    elif words[0] == "paste" and len(words) == 3:
        data = clipboard.wait_for_contents(Gdk.Atom.intern(words[1], False))
        if data is not None and data.get_length() > 0:
            with open(words[2], "wb") as out:
                out.write(data.get_data())
            ok = True
    tell("done", line + (" ok" if ok else " failed"))


def on_key(_window, _event):
    line = take_command()
    if line:
        run(line)
    return True


def poll_command():
    line = take_command()
    if line:
        run(line)
    return True


def on_focus(_window, _event):
    tell("ready", "focused")
    return False


window = Gtk.Window(title="glimvar-gtk-test")
window.set_default_size(200, 100)
window.connect("destroy", Gtk.main_quit)
window.connect("key-press-event", on_key)
window.connect("focus-in-event", on_focus)
window.show_all()
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
if without_key:
    GLib.timeout_add(50, poll_command)
Gtk.main()
