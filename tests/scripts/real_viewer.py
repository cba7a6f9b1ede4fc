#!/usr/bin/env python3
"""Reads the viewer over the accessibility interface (AT-SPI), as a screen
reader does: opens a text file with View and reads the text box's text
through the Text interface, then opens a file of 200 bytes with Raw View,
presses Hex, reads the dump and checks that the 100th byte's characters are
drawn inside the text box on the screen.

Usage: real_viewer.py FIXTURE_DISK_PATH TEXT_FILE TEXT DUMP_FILE
"""
import os
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_steps import application, named, press, setup, wait_for, walk  # noqa: E402

setup("real_viewer")
fixture, text_file, text_wanted, dump_file = sys.argv[1:5]


def text_box():
    # The viewer's text box, on screen, with the Text interface.
    box = named(app, "Text", pyatspi.ROLE_TEXT, showing=True)
    if box is None:
        return None
    box.queryText()
    return box


def whole(box):
    text = box.queryText()
    return text.getText(0, text.characterCount)


app = wait_for("the program on the accessibility bus", application)
frame = wait_for("the main window", lambda: named(app, "Tarnwick", pyatspi.ROLE_FRAME))
tree = wait_for("the tree 'Folders'", lambda: named(frame, "Folders"))
files = wait_for("the list 'Files'", lambda: named(frame, "Files"))
folder = [part for part in fixture.split("/") if part][-1]
press(wait_for("the fixture's folder node", lambda: named(tree, folder)))

press(wait_for("the file %r" % text_file, lambda: named(files, text_file)))
press(wait_for("the View button", lambda: named(frame, "View", pyatspi.ROLE_PUSH_BUTTON, showing=True)))
box = wait_for("the viewer's text box holding the file",
               lambda: (lambda b: b if b is not None and whole(b) == text_wanted else None)(text_box()))
print("real_viewer: the text box reads %r" % whole(box))

press(wait_for("the file %r" % dump_file, lambda: named(files, dump_file)))
press(wait_for("the Raw View button", lambda: named(frame, "Raw View", pyatspi.ROLE_PUSH_BUTTON, showing=True)))
hex_button = wait_for("the Hex button", lambda: named(app, "Hex", pyatspi.ROLE_PUSH_BUTTON, showing=True))
press(hex_button)
box = wait_for("the hex dump", lambda: (lambda b: b if b is not None and whole(b).startswith("41 41 ") else None)(text_box()))
text = box.queryText()
offset = 3 * 99
byte = text.getText(offset, offset + 2)
if byte != "41":
    sys.exit("real_viewer: the 100th byte reads %r" % byte)
line = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
x, y, width, height = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
area = box.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
inside = (area.x <= x and x + width <= area.x + area.width and area.y <= y and y + height <= area.y + area.height)
if width <= 0 or height <= 0 or not inside:
    sys.exit("real_viewer: the 100th byte at %d,%d %dx%d is not inside the box %d,%d %dx%d"
             % (x, y, width, height, area.x, area.y, area.width, area.height))
print("real_viewer: the dump's 100th byte %r at %d,%d inside the box; its row %r" % (byte, x, y, line[0]))
