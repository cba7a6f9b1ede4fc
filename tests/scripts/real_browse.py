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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_steps import application, centre, enabled, named, press as click, setup, starting, wait_for, walk  # noqa: E402

setup("real_browse")
fixture, file_name, target = sys.argv[1], sys.argv[2], sys.argv[3]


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


copy_file = wait_for("the Copy File button enabled", lambda: enabled(named(frame, "Copy File", pyatspi.ROLE_PUSH_BUTTON)))
click(copy_file)
paste = wait_for("the Paste button enabled", lambda: enabled(named(frame, "Paste", pyatspi.ROLE_PUSH_BUTTON)))
print("real_browse: Copy File pressed; Paste enabled")

folder = wait_for("the folder node %r" % target, lambda: named(tree, target))
click(folder)
wait_for("the list of %r, empty" % target, lambda: starting(frame, "0 Files: "))
print("real_browse: clicked folder %r" % target)

# The middle of the Paste button on the screen, from its extents.
x, y = centre(paste)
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


def mouse_click(node):
    """A real left click in the middle of the node, where AT-SPI says it is."""
    x, y = centre(node)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True, timeout=20)
    subprocess.run(["xdotool", "click", "1"], check=True, timeout=20)


def open_folders(names):
    drive = wait_for("the C: node", lambda: starting(tree, "C: "))
    click(drive)
    for folder in names:
        node = wait_for("the folder node %r" % folder, lambda: named(tree, folder))
        click(node)
    return node


fixture_parts = [part for part in fixture.split("/") if part]

# The folder highlighted is the folder the commands act on: 'delme' is
# clicked, then only the expander arrow of its sibling 'keepme'. The
# highlight follows the expansion, so Delete (folder) removes 'keepme' and
# leaves 'delme'.
open_folders(fixture_parts + ["Sibs", "delme"])
keepme = wait_for("the folder node 'keepme'", lambda: named(tree, "keepme"))


def scroll_into_sight(node):
    """Turns the mouse wheel over the tree, as a user does, until the node
    lies inside the tree clear of its scroll bars (the folders are sorted, so
    the fixture may sit low in a long /tmp)."""
    area = tree.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for _ in range(40):
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if area.y <= extents.y and extents.y + extents.height <= area.y + area.height - 24:
            return
        wheel = "5" if extents.y + extents.height > area.y + area.height - 24 else "4"
        subprocess.run(["xdotool", "mousemove", "--sync", str(area.x + area.width // 2),
                        str(area.y + area.height // 2)], check=True, timeout=20)
        subprocess.run(["xdotool", "click", wheel], check=True, timeout=20)
        time.sleep(0.1)
    sys.exit("real_browse: could not scroll %r into sight" % node.name)


scroll_into_sight(keepme)
extents = keepme.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
arrow_x, arrow_y = extents.x - 10, extents.y + extents.height // 2
subprocess.run(["xdotool", "mousemove", "--sync", str(arrow_x), str(arrow_y)], check=True, timeout=20)
subprocess.run(["xdotool", "click", "1"], check=True, timeout=20)
wait_for("the expanded 'keepme' (its subfolder shown)", lambda: named(tree, "inside"))
wait_for("the highlight on 'keepme'",
         lambda: keepme if keepme.getState().contains(pyatspi.STATE_SELECTED) else None)
print("real_browse: expanded 'keepme' by its arrow; it is highlighted")


def enabled_delete():
    for node in walk(frame):
        try:
            if node.name == "Delete" and node.getRole() == pyatspi.ROLE_PUSH_BUTTON \
                    and node.getState().contains(pyatspi.STATE_ENABLED) \
                    and node.getState().contains(pyatspi.STATE_VISIBLE):
                return node
        except Exception:
            continue
    return None


# Both Deletes are named "Delete"; after a listing only the folder's is enabled.
mouse_click(wait_for("the folder's Delete enabled", enabled_delete))
question = wait_for("the question 'Really Delete?'", lambda: named(app, "Really Delete?"))
if not any("keepme" in (node.name or "") or "keepme" in (node.description or "") for node in walk(question)):
    texts = []
    for node in walk(question):
        try:
            texts.append(node.queryText().getText(0, -1))
        except Exception:
            pass
    if not any("keepme" in text for text in texts):
        sys.exit("real_browse: the question does not name the folder: %r" % texts)
mouse_click(wait_for("the Yes button", lambda: named(question, "Yes", pyatspi.ROLE_PUSH_BUTTON)))
sibs = os.path.join(fixture, "Sibs")
wait_for("'keepme' deleted from disk", lambda: True if not os.path.exists(os.path.join(sibs, "keepme")) else None)
if not os.path.isfile(os.path.join(sibs, "delme", "d.txt")):
    sys.exit("real_browse: 'delme' was deleted too")
print("real_browse: the highlighted 'keepme' was deleted; 'delme' stays")

# A rename ended with Tab renames the file edited, not the next one.
open_folders(fixture_parts + ["Ren"])
b = wait_for("the file 'b.txt'", lambda: named(files, "b.txt"))
main_window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tarnwick$"],
                             capture_output=True, text=True, timeout=20).stdout.split()[0]
subprocess.run(["xdotool", "windowfocus", "--sync", main_window], timeout=20)
# Two single clicks, far enough apart not to make a double click: the first
# selects, the second starts the rename.
mouse_click(b)
time.sleep(0.8)
mouse_click(b)
time.sleep(0.5)  # the editor opens on the next turn of the program's event loop
subprocess.run(["xdotool", "key", "ctrl+a"], check=True, timeout=20)
subprocess.run(["xdotool", "type", "--delay", "20", "renamed.txt"], check=True, timeout=20)
subprocess.run(["xdotool", "key", "Tab"], check=True, timeout=20)
ren = os.path.join(fixture, "Ren")
wait_for("'renamed.txt' on disk", lambda: True if os.path.exists(os.path.join(ren, "renamed.txt")) else None)
if sorted(os.listdir(ren)) != ["a.txt", "c.txt", "renamed.txt"]:
    sys.exit("real_browse: the folder holds %r after the rename" % sorted(os.listdir(ren)))
with open(os.path.join(ren, "renamed.txt")) as renamed:
    if renamed.read() != "b":
        sys.exit("real_browse: 'renamed.txt' is not the file that was 'b.txt'")
print("real_browse: a rename ended with Tab renamed 'b.txt' alone")

# The window follows the disk: a file made in the listed folder by another
# program shows in the list, with the count, without a key press or a click.
open_folders(fixture_parts)
wait_for("the fixture's files listed", lambda: named(files, "notes.txt"))
wait_for("the fixture's size label", lambda: starting(frame, "2 Files: "))
with open(os.path.join(fixture, "arrived.txt"), "w") as arrived:
    arrived.write("new")
wait_for("'arrived.txt' in the list, unasked", lambda: named(files, "arrived.txt"), seconds=10)
wait_for("the size label counting it", lambda: starting(frame, "3 Files: "), seconds=10)
os.remove(os.path.join(fixture, "arrived.txt"))
wait_for("'arrived.txt' gone from the list",
         lambda: True if named(files, "arrived.txt") is None else None, seconds=10)
print("real_browse: a file made and removed by another program showed and went unasked")

# One click on the first file of a folder, after the first file of another
# folder was clicked and then a folder node: the file is selected and the
# size label follows; no rename starts (the index is the same, the item is not).
open_folders(fixture_parts + ["Ren"])
first_ren = wait_for("the first file of 'Ren'", lambda: named(files, "a.txt"))
mouse_click(first_ren)
wait_for("the size label of 'a.txt'", lambda: starting(frame, "1 Bytes / "))
fixture_node = wait_for("the fixture's node", lambda: named(tree, fixture_parts[-1]))
click(fixture_node)
first_here = wait_for("the fixture's first file 'notes.txt'", lambda: named(files, "notes.txt"))
wait_for("the fixture's size label", lambda: starting(frame, "2 Files: "))
time.sleep(0.8)  # apart from the node's click, as two single clicks are
mouse_click(first_here)
wait_for("the size label of 'notes.txt' after one click", lambda: starting(frame, "11 Bytes / "))
time.sleep(0.8)  # an editor would open on the next turn of the event loop


def editor_open():
    for node in walk(files):
        try:
            if node.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) \
                    and node.getState().contains(pyatspi.STATE_EDITABLE) \
                    and node.getState().contains(pyatspi.STATE_SHOWING):
                return node
        except Exception:
            continue
    return None


if editor_open() is not None:
    sys.exit("real_browse: one click on the first file of another folder started a rename")
if not os.path.isfile(os.path.join(fixture, "notes.txt")):
    sys.exit("real_browse: 'notes.txt' is gone after one click")
print("real_browse: one click on the first file of another folder selected it; the size label followed")
