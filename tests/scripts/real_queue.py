#!/usr/bin/env python3
"""Drives the copy queue of the running program through the accessibility
interface (AT-SPI), as a screen reader user would, with real mouse clicks
where the program acts on the mouse itself.

  real_queue.py queue FIXTURE STATE_FOLDER MIN_BYTES
      opens FIXTURE/src, Copy File on big.bin, opens FIXTURE/dst and queues
      the paste with a shifted click on Paste; checks that the job's strip
      sits at the top left of the screen; queues small.bin the same way,
      checks that its waiting strip sits in the slot below and clicks its
      stop glyph where it is shown, which stops that job (nothing of it in
      dst); waits for the saved queue to say that MIN_BYTES of big.bin are
      copied, and presses Pause in the strip's menu, opened with a right
      click and found among the application's children: the strip and the
      saved queue say the job is paused.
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
from atspi_steps import application, centre, enabled, fail, named, press, setup, starting, wait_for, walk  # noqa: E402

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
    """The strip window of a queued job, by its accessible name, while it is
    shown (a hidden window stays among the program's windows)."""
    for node in walk(app, limit=2):
        try:
            if (node.name == name and node.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)
                    and node.getState().contains(pyatspi.STATE_SHOWING)):
                return node
        except Exception:
            continue
    return None


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def in_slot(node, slot):
    """Checks that a strip sits at the left edge in its slot of the stack."""
    x, y, width, height = extents(node)
    if x != 0 or y != slot * height:
        fail("the strip %r is at %d,%d (%dx%d), not in slot %d at the left edge"
             % (node.name, x, y, width, height, slot))


def open_menus(app):
    """The popup menus the program has open, found as a screen reader finds
    them: among the application's children."""
    menus = []
    for i in range(app.childCount):
        try:
            node = app.getChildAtIndex(i)
            if (node.getRole() in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU)
                    and node.getState().contains(pyatspi.STATE_SHOWING)):
                menus.append(node)
        except Exception:
            continue
    return menus


def menu_item(app, owner, wanted):
    """Opens the strip's menu with a right click, finds it by walking the
    application and gives its first item, which must be `wanted`."""
    if open_menus(app):
        fail("a popup menu is listed before the strip's menu was opened")
    x, y = map(str, centre(owner))
    xdotool("mousemove", "--sync", x, y)
    xdotool("click", "3")
    menu = wait_for("the strip's menu among the program's children",
                    lambda: (open_menus(app) or [None])[0], seconds=10)
    first = wait_for("the menu's items", lambda: menu.getChildAtIndex(0) if menu.childCount else None,
                     seconds=5)
    if first.getRole() != pyatspi.ROLE_MENU_ITEM or first.name != wanted:
        fail("the menu's first item is %r (%s), not %r" % (first.name, first.getRoleName(), wanted))
    return first


app = wait_for("the program on the accessibility bus", application)

if mode == "queue":
    frame = wait_for("the main window", lambda: named(app, "Tarnwick", pyatspi.ROLE_FRAME))
    minimum = int(sys.argv[4])
    tree = wait_for("the tree 'Folders'", lambda: named(frame, "Folders"))
    files = wait_for("the list 'Files'", lambda: named(frame, "Files"))

    def after(previous, name):
        """The first node called `name` listed after `previous` in the tree
        (its rows come in the order they are shown): the child of the folder
        just opened, not a folder of that name elsewhere (a /build beside
        /work/.../build)."""
        if previous is None:
            return None
        mark = (previous.name, previous.getIndexInParent(), previous.parent.name)
        seen = False
        for node in walk(tree):
            try:
                if not seen:
                    seen = (node.name, node.getIndexInParent(), node.parent.name) == mark
                elif node.name == name:
                    return node
            except Exception:
                continue
        return None

    def open_folder(parts):
        node = wait_for("the C: node", lambda: starting(tree, "C: "))
        press(node)
        nodes = []
        for part in parts:
            node = wait_for("the folder node %r" % part, lambda: after(node, part))
            press(node)
            nodes.append(node)
        return nodes

    parts = [part for part in fixture.split("/") if part]

    opened = []

    def queue(name, listed):
        if not opened:
            opened.extend(open_folder(parts + ["src"])[-2:])
        else:
            press(opened[1])
        press(wait_for(name + " in the list", lambda: named(files, name)))
        press(wait_for("Copy File enabled", lambda: enabled(named(frame, "Copy File", pyatspi.ROLE_PUSH_BUTTON))))
        paste = wait_for("Paste enabled", lambda: enabled(named(frame, "Paste", pyatspi.ROLE_PUSH_BUTTON)))
        # dst is listed under the fixture's folder, before src.
        press(wait_for("the folder node 'dst'", lambda: after(opened[0], "dst")))
        # The list of dst is shown: it is empty, or at least lacks the file.
        wait_for("the list of dst", lambda: starting(frame, listed) if listed else
                 (True if named(files, name) is None else None))
        # A paste with Shift held goes to the queue; Paste acts on the release.
        x, y = map(str, centre(paste))
        xdotool("mousemove", "--sync", x, y)
        xdotool("keydown", "shift")
        xdotool("click", "1")
        xdotool("keyup", "shift")

    queue("big.bin", "0 Files: ")
    working = wait_for("the strip of the queued job", lambda: strip(app, "Copying big.bin"))
    in_slot(working, 0)
    print("real_queue: queued; the strip 'Copying big.bin' is shown at the top left")

    # A second job waits below the first; a click on its stop glyph, where
    # the strip shows it, stops it before it copied anything.
    queue("small.bin", None)
    waiting = wait_for("the strip of the waiting job", lambda: strip(app, "Waiting to copy small.bin"))
    in_slot(waiting, 1)
    glyph = wait_for("the waiting strip's stop glyph", lambda: named(waiting, "Stop copying"))
    x, y = map(str, centre(glyph))
    xdotool("mousemove", "--sync", x, y)
    xdotool("click", "1")
    wait_for("the stopped job's strip to go", lambda: True if strip(app, "Waiting to copy small.bin") is None
             and not any(job[0].endswith("small.bin") for job in (saved_jobs() or [])) else None)
    if os.path.exists(os.path.join(fixture, "dst", "small.bin")):
        fail("the job stopped while it waited left small.bin in dst")
    print("real_queue: a click on the waiting strip's stop glyph stopped its job")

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

    press(menu_item(app, working, "Pause"))
    wait_for("the strip of the paused job", lambda: strip(app, "Paused copying big.bin"))

    def saved_paused():
        with open(state_files()[0], "rb") as saved:
            return True if saved.read().split(b"\n")[1].split(b"\t")[1] == b"paused" else None

    wait_for("the saved queue to say the job is paused", saved_paused)
    print("real_queue: pressed Pause in the strip's menu, found among the program's children; the job is paused")

elif mode == "resume":
    paused = wait_for("the strip of the job brought back, paused",
                      lambda: strip(app, "Paused copying big.bin"))
    print("real_queue: the job came back paused")
    item = menu_item(app, paused, "Resume")
    press(item)
    print("real_queue: pressed Resume in the strip's menu")

    def finished():
        return True if not state_files() and strip(app, "Copying big.bin") is None else None

    wait_for("the copy to end", finished, seconds=180)
    print("real_queue: the copy ended and the saved queue is gone")
else:
    fail("unknown mode " + mode)
