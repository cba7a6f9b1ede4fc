#!/usr/bin/env python3
"""Drives the copy queue of the running program through the accessibility
interface (AT-SPI), as a screen reader user would, with real mouse clicks
where the program acts on the mouse itself.

  real_queue.py queue FIXTURE STATE_FOLDER MIN_BYTES
      opens FIXTURE/src, Copy File on big.bin, opens FIXTURE/dst and queues
      the paste with a shifted click on Paste; waits for the job's strip and
      for the saved queue to say that MIN_BYTES of it are copied.
  real_queue.py resume FIXTURE STATE_FOLDER
      waits for the strip of the job the saved queue brought back, paused;
      opens its menu with a right click and presses Resume through AT-SPI;
      waits for the copy to end (the strip gone, the saved queue removed).
"""
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_steps import application, centre, enabled, fail, named, named_after, press, setup, starting, wait_for, walk  # noqa: E402

setup("real_queue")
mode, fixture, state_folder = sys.argv[1], sys.argv[2], sys.argv[3]


def state_files():
    """The saved queues in the state folder, lock files left out."""
    try:
        names = os.listdir(state_folder)
    except OSError:
        return []
    return [os.path.join(state_folder, name) for name in names
            if name.startswith("queue-") and not name.endswith(".lock")]


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, timeout=20)


def saved_jobs():
    """The jobs of the saved queue: (source, next byte, partial copy's name)."""
    files = state_files()
    if len(files) != 1:
        return None
    try:
        with open(files[0], "rb") as saved:
            lines = saved.read().split(b"\n")
    except OSError:
        return None
    jobs = []
    for line in lines[1:]:
        fields = line.split(b"\t")
        if len(fields) in (8, 10) and fields[0] == b"job":
            jobs.append((fields[2].decode(errors="replace"), int(fields[6]), fields[7].decode()))
    return jobs


def strip(app, name):
    """The strip window of a queued job, by its accessible name."""
    for node in walk(app, limit=2):
        try:
            if node.name == name and node.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW):
                return node
        except Exception:
            continue
    return None


app = wait_for("the program on the accessibility bus", application)

if mode == "queue":
    frame = wait_for("the main window", lambda: named(app, "Tarnwick", pyatspi.ROLE_FRAME))
    minimum = int(sys.argv[4])
    tree = wait_for("the tree 'Folders'", lambda: named(frame, "Folders"))
    files = wait_for("the list 'Files'", lambda: named(frame, "Files"))

    def open_folder(parts):
        """Opens the folders of `parts` from the root down; returns the nodes."""
        node = wait_for("the C: node", lambda: starting(tree, "C: "))
        press(node)
        nodes = []
        for part in parts:
            node = wait_for("the folder node %r" % part, lambda: named_after(tree, node, part))
            press(node)
            nodes.append(node)
        return nodes

    parts = [part for part in fixture.split("/") if part]
    opened = open_folder(parts + ["src"])
    press(wait_for("big.bin in the list", lambda: named(files, "big.bin")))
    press(wait_for("Copy File enabled", lambda: enabled(named(frame, "Copy File", pyatspi.ROLE_PUSH_BUTTON))))
    paste = wait_for("Paste enabled", lambda: enabled(named(frame, "Paste", pyatspi.ROLE_PUSH_BUTTON)))
    press(wait_for("the folder node 'dst'", lambda: named_after(tree, opened[-2], "dst")))
    wait_for("the empty list of dst", lambda: starting(frame, "0 Files: "))
    # A paste with Shift held goes to the queue; Paste acts on the release.
    x, y = map(str, centre(paste))
    xdotool("mousemove", "--sync", x, y)
    xdotool("keydown", "shift")
    xdotool("click", "1")
    xdotool("keyup", "shift")
    wait_for("the strip of the queued job", lambda: strip(app, "Copying big.bin"))
    print("real_queue: queued; the strip 'Copying big.bin' is shown")

    def far_enough():
        jobs = saved_jobs()
        if jobs and len(jobs) == 1 and jobs[0][1] > minimum and jobs[0][2]:
            return jobs[0]
        return None

    deadline = time.time() + 120
    job = far_enough()
    while job is None and time.time() < deadline:
        time.sleep(0.2)
        job = far_enough()
    if job is None:
        fail("the saved queue never showed %d bytes copied; it holds %r" % (minimum, saved_jobs()))
    print("real_queue: the saved queue holds %s up to byte %d in %s" % job)

elif mode == "resume":
    paused = wait_for("the strip of the job brought back, paused",
                      lambda: strip(app, "Paused copying big.bin"))
    print("real_queue: the job came back paused")
    # Its menu, opened as a user does, and read and pressed as a screen
    # reader does. A popup menu is not a child of the application on the
    # accessibility bus: a screen reader meets its items as they take the
    # focus, and so does this script, by the focus event of the item the
    # Down key moves to.
    from gi.repository import GLib

    focused = []

    def on_focus(event):
        try:
            if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_MENU_ITEM:
                focused.append(event.source)
                pyatspi.Registry.stop()
        except Exception:
            pass

    def open_menu():
        x, y = map(str, centre(paused))
        xdotool("mousemove", "--sync", x, y)
        xdotool("click", "3")
        time.sleep(0.5)
        xdotool("key", "Down")
        return False

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(100, open_menu)
    GLib.timeout_add(20000, lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    if not focused:
        fail("no item of the strip's menu took the focus")

    def resume_item():
        return focused[0] if focused[0].name == "Resume" else None

    item = wait_for("the menu's first item to be 'Resume'", resume_item, seconds=2)
    press(item)
    print("real_queue: pressed Resume in the strip's menu")

    def finished():
        return True if not state_files() and strip(app, "Copying big.bin") is None else None

    wait_for("the copy to end", finished, seconds=180)
    print("real_queue: the copy ended and the saved queue is gone")
else:
    fail("unknown mode " + mode)
