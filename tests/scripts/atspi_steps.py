"""What the real-window scripts share: finding the program and its objects on
the accessibility bus (AT-SPI) and pressing them, as a screen reader does.
Each script calls setup() with its own name, which prefixes its failures."""
import sys
import time

import pyatspi

_who = "atspi"


def setup(who):
    global _who
    _who = who
    # The bus gives up on a call after 0.8 s by default, which fails a step
    # whenever the program's thread is busy that long on a loaded machine.
    # Steps wait up to 5 s; where the program's responsiveness is what a
    # script checks, it times the answers itself.
    pyatspi.setTimeout(5000, 15000)


def fail(text):
    sys.exit("%s: %s" % (_who, text))


def wait_for(what, find, seconds=30):
    """Polls `find` until it gives something other than None."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            found = find()
        except Exception:
            found = None
        if found is not None:
            return found
        time.sleep(0.1)
    fail("gave up waiting for " + what)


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
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.lower() == "tarnwick":
            return app
    return None


def named(root, name, role=None, showing=False):
    for node in walk(root):
        try:
            if node.name != name or (role is not None and node.getRole() != role):
                continue
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return node
        except Exception:
            continue
    return None


def press(node):
    """The object's own press, click or toggle action."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("press", "click", "toggle", "Toggle", "Press"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    fail("no action on %r (%s)" % (node.name, names))


def starting(root, prefix, role=None):
    """The first object whose name starts with `prefix` (and has `role`)."""
    for node in walk(root):
        try:
            if node.name.startswith(prefix) and (role is None or node.getRole() == role):
                return node
        except Exception:
            continue
    return None


def enabled(node):
    """The object when it is there and enabled, else None."""
    if node is None:
        return None
    return node if node.getState().contains(pyatspi.STATE_ENABLED) else None


def centre(node):
    """The middle of the object on the screen, where AT-SPI says it is."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2
