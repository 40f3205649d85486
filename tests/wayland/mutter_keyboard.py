#!/usr/bin/python3
"""Gives headless mutter's seat a keyboard, for the Wayland tests.

    mutter_keyboard.py < KEYSYMS

A remote-desktop session of mutter's D-Bus API (org.gnome.Mutter.RemoteDesktop) is a virtual
keyboard in the seat for as long as the D-Bus connection that made it lives: this program keeps
it, presses Shift once so that the keyboard is there, prints "ready", then presses and releases
each keysym read from stdin (one a line, as 0x63) on the focused window, printing "pressed" after
each. Ends at the end of its input.
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

SERVICE = "org.gnome.Mutter.RemoteDesktop"
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
session = bus.call_sync(SERVICE, "/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession",
                        None, GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, 5000,
                        None).unpack()[0]


def call(method, arguments=None):
    bus.call_sync(SERVICE, session, SERVICE + ".Session", method, arguments, None,
                  Gio.DBusCallFlags.NONE, 5000, None)


def press(keysym):
    call("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, True)))
    call("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, False)))


call("Start")
press(0xFFE1)
print("ready", flush=True)
for line in sys.stdin:
    if line.strip():
        press(int(line, 0))
        print("pressed", flush=True)
