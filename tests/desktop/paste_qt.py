#!/usr/bin/python3
"""Pastes the clipboard's image as a Qt 5 program does, for the desktop tests.

  paste_qt.py image OUT.png         QClipboard.image(), as a Qt program pastes
  paste_qt.py TYPE OUT.png          the data of TYPE (image/png, image/bmp) read by QImage

Writes the image as OUT.png (straight RGBA when it has alpha) and prints "alpha" or "no alpha".
Exit status 0 when an image was pasted.
"""
import sys

from PyQt5.QtGui import QImage
from PyQt5.QtWidgets import QApplication


def main():
    what, out = sys.argv[1], sys.argv[2]
    app = QApplication(["paste_qt", "-platform", "xcb"])
    clipboard = app.clipboard()
    if what == "image":
        image = clipboard.image()
    else:
        data = clipboard.mimeData().data(what)
        image = QImage.fromData(bytes(data), what.split("/")[1].upper())
    if image.isNull():
        print("no image", file=sys.stderr)
        return 1
    if image.hasAlphaChannel():
        # Straight colour, as the files carry it; premultiplied formats would round it.
        image = image.convertToFormat(QImage.Format_ARGB32)
    if not image.save(out, "PNG"):
        print("cannot write", out, file=sys.stderr)
        return 1
    print("alpha" if image.hasAlphaChannel() else "no alpha")
    return 0


sys.exit(main())
