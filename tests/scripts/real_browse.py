#!/usr/bin/env python3
"""Browses the running program through the accessibility interface (AT-SPI),
as a screen reader user would: clicks C:, then each folder down to the
fixture, waits for the fixture's files in the list "Files" and the size
label, clicks a file and waits for the View button and the file's size.
Then copies that file into the fixture's subfolder as a user does: Copy
File, a click on the subfolder, and a real mouse click on Paste, made with
xdotool where AT-SPI says the button is (Paste acts on the release of a mouse
button; its press through AT-SPI is tested headless); the file then shows in
the list and lies on disk.

Usage: real_browse.py FIXTURE_DISK_PATH FILE_NAME TARGET_SUBFOLDER
"""
import os
import subprocess
import sys
import time

import pyatspi

fixture, file_name, target = sys.argv[1], sys.argv[2], sys.argv[3]


def wait_for(what, find, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    sys.exit("real_browse: gave up waiting for " + what)


def walk(node, depth=0, limit=12):
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower() == "tarnwick":
            return app
    return None


def named(root, name, role=None):
    for node in walk(root):
        try:
            if node.name == name and (role is None or node.getRole() == role):
                return node
        except Exception:
            continue
    return None


def starting(root, prefix, role=None):
    for node in walk(root):
        try:
            if node.name.startswith(prefix) and (role is None or node.getRole() == role):
                return node
        except Exception:
            continue
    return None


def click(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("press", "click", "toggle", "Toggle", "Press"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    sys.exit("real_browse: no action on %r (%s)" % (node.name, names))


app = wait_for("the program on the accessibility bus", application)
frame = wait_for("the main window", lambda: named(app, "Tarnwick", pyatspi.ROLE_FRAME))
print("real_browse: the main window announces itself as a frame")
tree = wait_for("the tree 'Folders'", lambda: named(frame, "Folders"))
files = wait_for("the list 'Files'", lambda: named(frame, "Files"))

drive = wait_for("the C: node", lambda: starting(tree, "C: "))
click(drive)
print("real_browse: clicked %r" % drive.name)

for folder in [part for part in fixture.split("/") if part]:
    node = wait_for("the folder node %r" % folder, lambda: named(tree, folder))
    click(node)
    print("real_browse: clicked folder %r" % folder)

item = wait_for("the file %r in the list" % file_name, lambda: named(files, file_name))
size = wait_for("the size label", lambda: starting(frame, "2 Files: "))
print("real_browse: list holds %r, size label %r" % (item.name, size.name))

click(item)
def showing(node):
    if node is None:
        return None
    return node if node.getState().contains(pyatspi.STATE_VISIBLE) else None


view = wait_for("the View button shown", lambda: showing(named(frame, "View", pyatspi.ROLE_PUSH_BUTTON)))
sized = wait_for("the file's size over the folder's", lambda: starting(frame, "11 Bytes / "))
print("real_browse: clicked %r; View shown, size label %r" % (file_name, sized.name))


def enabled(node):
    if node is None:
        return None
    return node if node.getState().contains(pyatspi.STATE_ENABLED) else None


copy_file = wait_for("the Copy File button enabled", lambda: enabled(named(frame, "Copy File", pyatspi.ROLE_PUSH_BUTTON)))
click(copy_file)
paste = wait_for("the Paste button enabled", lambda: enabled(named(frame, "Paste", pyatspi.ROLE_PUSH_BUTTON)))
print("real_browse: Copy File pressed; Paste enabled")

folder = wait_for("the folder node %r" % target, lambda: named(tree, target))
click(folder)
wait_for("the list of %r, empty" % target, lambda: starting(frame, "0 Files: "))
print("real_browse: clicked folder %r" % target)

# The middle of the Paste button on the screen, from its extents.
extents = paste.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True, timeout=20)
subprocess.run(["xdotool", "click", "1"], check=True, timeout=20)
print("real_browse: clicked Paste at %d,%d" % (x, y))

pasted = wait_for("the pasted file %r in the list" % file_name, lambda: named(files, file_name))
wait_for("the size label of the folder with the pasted file", lambda: starting(frame, "1 Files: 11 Bytes"))
copy = os.path.join(fixture, target, file_name)
with open(os.path.join(fixture, file_name), "rb") as original, open(copy, "rb") as pasted_file:
    if original.read() != pasted_file.read():
        sys.exit("real_browse: the pasted file differs from the original")
print("real_browse: %r listed in %r and on disk at %s" % (pasted.name, target, copy))
