#!/usr/bin/env python3
"""A long folder paste in the running program, watched through the
accessibility interface (AT-SPI) as a screen reader user would: Copy Folder
on a folder of many files, a real mouse click on Paste in another folder;
while the copy runs the window keeps answering (each question's round trip
is timed), Paste waits disabled, and the title shows the progress; Escape
stops the paste; the title comes back, no failure message shows, and on
disk the partial copy holds only whole files and no temporary file.

Usage: real_long_paste.py LONG_FOLDER SOURCE TARGET WINDOW_ID
LONG_FOLDER holds SOURCE (subfolders of numbered files, each file holding
its own path relative to SOURCE) and the empty folder TARGET.
"""
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_steps import application, centre, enabled, fail, named, press, setup, starting, wait_for, walk  # noqa: E402

setup("real_long_paste")
_began = time.time()


def note(text):
    print("real_long_paste (%.1f s): %s" % (time.time() - _began, text), flush=True)
long_folder, source, target, window = sys.argv[1:5]


app = wait_for("the program on the accessibility bus", application)
frame = wait_for("the main window", lambda: named(app, "Tarnwick", pyatspi.ROLE_FRAME))
tree = wait_for("the tree 'Folders'", lambda: named(frame, "Folders"))
note("found the window")
# The buttons are found before the tree fills with many folders.
copy_folder = wait_for("Copy Folder", lambda: named(frame, "Copy Folder", pyatspi.ROLE_PUSH_BUTTON))
paste = wait_for("Paste", lambda: named(frame, "Paste", pyatspi.ROLE_PUSH_BUTTON))


def open_folders(names):
    press(wait_for("the C: node", lambda: starting(tree, "C: ")))
    for folder in names:
        press(wait_for("the folder node %r" % folder, lambda: named(tree, folder)))


parts = [part for part in long_folder.split("/") if part]
open_folders(parts + [source])
note("opened %r" % source)
wait_for("Copy Folder enabled", lambda: enabled(copy_folder))
press(copy_folder)
wait_for("Paste enabled", lambda: enabled(paste))
open_folders(parts + [target])
note("Copy Folder on %r, %r opened" % (source, target))

x, y = centre(paste)
subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True, timeout=20)
started = time.time()
subprocess.run(["xdotool", "click", "1"], check=True, timeout=20)

# While it runs: every question answered, and soon; Paste disabled; the
# progress in the title once a second has gone.
longest = 0.0
questions = 0
progress = None
paste_enabled_meanwhile = False
while True:
    asked = time.time()
    name = frame.name
    children = frame.childCount
    longest = max(longest, time.time() - asked)
    questions += 1
    if children <= 0:
        fail("the window answered without its children")
    if name.startswith("Pasting: "):
        progress = name
        paste_enabled_meanwhile = paste_enabled_meanwhile or enabled(paste)
        if questions >= 20:
            break
    elif time.time() - started > 10:
        fail("no progress in the title after 10 s")
    time.sleep(0.02)
if paste_enabled_meanwhile:
    fail("Paste was enabled while the paste ran")
note("title %r; %d questions answered, the longest in %.0f ms" % (progress, questions, longest * 1000))
if longest > 0.5:
    fail("the window took %.0f ms to answer" % (longest * 1000))

subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=20)
subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=20)
wait_for("the title back to 'Tarnwick'", lambda: frame if frame.name == "Tarnwick" else None)
note("Escape pressed; stopped after %.1f s" % (time.time() - started))
time.sleep(0.5)  # a failure box would come at once
if named(app, "Couldn't Paste") is not None:
    fail("a stopped paste showed a failure message")

copy_root = os.path.join(long_folder, target, source)
copied = 0
for folder, _, names in os.walk(copy_root):
    for name in names:
        if name.startswith(".tarnwick-"):
            fail("a temporary file was left: %s" % os.path.join(folder, name))
        relative = os.path.relpath(os.path.join(folder, name), copy_root)
        with open(os.path.join(folder, name)) as copy:
            if copy.read() != relative:
                fail("%s is not whole" % relative)
        copied += 1
total = sum(len(names) for _, _, names in os.walk(os.path.join(long_folder, source)))
if copied >= total:
    fail("Escape did not stop the paste: all %d files were copied" % total)
note("%d of %d files copied, each whole; no temporary file" % (copied, total))
