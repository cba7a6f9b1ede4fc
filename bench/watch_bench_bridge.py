#!/usr/bin/python3
"""The real program following a storm of changes from a shell in a big folder,
with a screen reader's bridge on (Xvfb, openbox, the accessibility bus).

The program is started on a folder of FILES files and waited for until its
size label says "FILES Files" and the list's accessible children are all
there. Then another process renames RENAMES of the files (to names that sort
after all others) and deletes DELETIONS more, as fast as it can. Printed:
the time from the last change until the label says the files left and the
list's child count is theirs (target 2 s), and how long the window took to
answer an accessibility query (the label's name and the list's child
count) during the storm and until it was shown.

Baseline in the same run: the same storm with the bridge off. Without the
bridge nothing can be asked of the window, so its label is read from the
screen: the label's part of the screen is compared with what it showed with
the bridge on, for the full folder and for the files left.

Usage: bench/watch_bench_bridge.py [BUILD_DIR] [FILES] [RENAMES] [DELETIONS]
Environment: BENCH_DISPLAY (default :83), BENCH_LIMIT seconds to wait at most
for the window to show the changes (default 600), BENCH_DEBUG=1 to keep the
label's parts of the screen as /tmp/watch-bridge-*.png.
Needs: Xvfb, openbox, xdotool, at-spi2-core, python3-pyatspi, imagemagick.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

STORM = r"""
import os, sys, time
folder, renames, deletions = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
print(time.monotonic(), flush=True)
for i in range(renames):
    os.rename(os.path.join(folder, "file_%05d.dat" % i), os.path.join(folder, "zz_moved_%05d.dat" % i))
for i in range(renames, renames + deletions):
    os.unlink(os.path.join(folder, "file_%05d.dat" % i))
print(time.monotonic(), flush=True)
"""


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def make_folder(folder, files):
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for i in range(files):
        with open(os.path.join(folder, "file_%05d.dat" % i), "wb") as f:
            f.write(b"w" * (i % 7))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
    renames = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    deletions = int(sys.argv[4]) if len(sys.argv) > 4 else 20000
    left = files - deletions
    limit = float(os.environ.get("BENCH_LIMIT", "600"))
    exe = os.path.abspath(os.path.join(build, "tarnwick"))
    if not os.access(exe, os.X_OK):
        print(f"build {exe} first"); return 2
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import pyatspi
    from gi.repository import Atspi
    from real_session import Session

    # A busy window is measured, not given up on after the library's 0.8 s.
    Atspi.set_timeout(120000, 120000)
    work = tempfile.mkdtemp(prefix="tarnwick-watch-bridge.", dir=os.environ.get("TMPDIR", "/var/tmp"))
    folder = os.path.join(work, "files")
    session = None
    ok = True
    try:
        make_folder(folder, files)
        print(f"load average at start: {loadavg()}")
        t0 = time.monotonic()
        session = Session(exe, display=os.environ.get("BENCH_DISPLAY", ":83"), args=(folder,),
                          env_extra={"XDG_STATE_HOME": os.path.join(work, "state")})
        # The window's own controls only: a walk into the list's rows would
        # ask the window for every one of its thousands of items.
        def child(parent, role, match):
            for i in range(parent.childCount):
                c = parent.getChildAtIndex(i)
                try:
                    if c is not None and c.getRoleName() == role:
                        c.clear_cache()
                        if match(c.name or ""):
                            return c
                except Exception:
                    pass
            return None

        frame = session.wait(lambda: child(session.app, "frame", lambda n: n == "Tarnwick"), 60, "the main window")
        listing = session.wait(lambda: child(frame, "list", lambda n: n == "Files"), 60, "the list")

        def label():
            return child(frame, "push button", lambda n: re.match(r"^\d+ Files?: ", n) is not None)

        size = session.wait(label, 120, "the size label")

        def ask():
            """One query of the label and the list: (seconds it took, label, child count)."""
            t = time.monotonic()
            size.clear_cache()
            name = size.name
            listing.clear_cache()
            count = listing.childCount
            return time.monotonic() - t, name, count

        def until(pred, what):
            worst = 0.0
            end = time.monotonic() + limit
            while time.monotonic() < end:
                took, name, count = ask()
                worst = max(worst, took)
                if pred(name, count):
                    return time.monotonic(), worst
                time.sleep(0.02)
            raise AssertionError(f"timed out waiting for {what}")

        begun = time.monotonic()
        labelled, worst_label = until(lambda n, c: n.startswith(f"{files} Files"), "the full folder's label")
        shown, worst_list = until(lambda n, c: n.startswith(f"{files} Files") and c >= files, f"{files} files listed")
        print("bridge on: the window shown %.1f s after the start (display and buses included); then the label "
              "says %d files after %.1f s, the list has them all on the accessibility tree after %.1f s; the "
              "window's worst answer meanwhile %.1f ms" % (begun - t0, files, labelled - begun, shown - begun,
                                                           1000 * max(worst_label, worst_list)))
        per_row = listing.childCount / files

        # Where the label stands in the window, for the run without the bridge.
        window = subprocess.run(["xdotool", "search", "--pid", str(session.app_proc.pid), "--name", "^Tarnwick$"],
                                env=session.env, capture_output=True, text=True).stdout.split()[-1]
        e = size.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        f = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # Relative to the window's place as xdotool gives it (under a window
        # manager its figure need not be the client's own, but it is the
        # same for both runs).
        at = window_place(session.env, window)
        region = (e.x + e.width - 400 - at[0], e.y - 2 - at[1], 400, e.height + 4)
        # The accessible name changes before the label is painted: the
        # screen is read once it has had time to follow.
        time.sleep(1)
        full_look = screen_part(session.env, window, region)

        storm = subprocess.Popen([sys.executable, "-c", STORM, folder, str(renames), str(deletions)],
                                 stdout=subprocess.PIPE, text=True)
        started = float(storm.stdout.readline())
        answers = []
        while storm.poll() is None:
            answers.append(ask()[0])
            time.sleep(0.02)
        ended = float(storm.stdout.readline())
        # Until the changes are shown: first the label, then the list too.
        labelled, worst_label = until(lambda n, c: n.startswith(f"{left} Files"), "the label")
        whole, worst_list = until(lambda n, c: n.startswith(f"{left} Files") and c == round(left * per_row),
                                  "the list's children")
        after = max(labelled, whole) - ended
        print("storm: %d renames and %d deletions in %.2f s; load %s" % (renames, deletions, ended - started,
                                                                         loadavg()))
        print("bridge on: label says %d files %.3f s after the last change, the list has its %d children after "
              "%.3f s" % (left, labelled - ended, round(left * per_row), whole - ended))
        print("  window's answer to a query during the storm: median %.1f ms, worst %.1f ms (%d queries); "
              "worst until shown %.1f ms" % (1000 * statistics.median(answers) if answers else 0,
                                             1000 * max(answers, default=0), len(answers),
                                             1000 * max(worst_label, worst_list)))
        print("  target 2 s after the last change: %s" % ("met" if after <= 2 else "NOT met"))
        ok = after <= 2
        time.sleep(1)
        left_look = screen_part(session.env, window, region)
        if os.environ.get("BENCH_DEBUG"):
            print("label", e.x, e.y, e.width, e.height, "frame", f.x, f.y, f.width, f.height, "region", region,
                  len(full_look), len(left_look))
            for name, look in (("full", full_look), ("left", left_look)):
                subprocess.run(["convert", "-size", f"{region[2]}x{region[3]}", "-depth", "8", "rgb:-",
                                f"/tmp/watch-bridge-{name}.png"], input=look)
            print(subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=session.env,
                                 capture_output=True, text=True).stdout)
        session.app_proc.terminate()
        session.app_proc.wait(10)

        # The same storm with the bridge off, read from the screen.
        make_folder(folder, files)
        off = None if full_look == left_look else bridge_off_run(session, exe, folder, work, renames, deletions, region, full_look, left_look, limit)
        if off is None:
            print("bridge off: the label could not be read from the screen; only the figure above stands")
        else:
            print("bridge off: label says %d files %.3f s after the last change (storm %.2f s); load %s"
                  % (left, off[0], off[1], loadavg()))
            print("  bridge on against off: %.1fx" % (after / off[0] if off[0] > 0 else float("inf")))
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


def window_place(env, window):
    geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True,
                         text=True).stdout
    pos = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    return int(pos["X"]), int(pos["Y"])


def screen_part(env, window, region):
    """The pixels of `region` (x, y, width, height relative to `window`'s place)."""
    at = window_place(env, window)
    x, y = at[0] + region[0], at[1] + region[1]
    return subprocess.run(["import", "-window", "root", "-crop", f"{region[2]}x{region[3]}+{x}+{y}", "+repage",
                           "rgb:-"], env=env, capture_output=True).stdout


def bridge_off_run(session, exe, folder, work, renames, deletions, region, full_look, left_look, limit):
    """The storm with the program started without the bridge, on the same
    display; returns (seconds from the last change until the label's pixels
    show the files left, the storm's own seconds), or None when the label
    could not be recognised."""
    env = dict(session.env)
    # Kept off the session bus, the program finds no accessibility bus and
    # makes no bridge.
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(work, "no-bus")
    began = time.monotonic()
    proc = subprocess.Popen([exe, folder], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    session.procs.append(proc)
    end = time.monotonic() + 60
    window = None
    while time.monotonic() < end and not window:
        found = subprocess.run(["xdotool", "search", "--pid", str(proc.pid), "--name", "^Tarnwick$"],
                               env=env, capture_output=True, text=True).stdout.split()
        window = found[-1] if found else None
        time.sleep(0.05)
    if not window:
        print(f"bridge off: no window of the program (ended: {proc.poll()})")
        return None

    looks = []

    def wait_look(look):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            t = time.monotonic()
            seen = screen_part(env, window, region) == look
            looks.append(time.monotonic() - t)
            if seen:
                return time.monotonic()
        return None

    full = wait_look(full_look)
    if full is not None:
        print("bridge off: the label says the folder's files %.1f s after the program's start" % (full - began))
    if full is None:
        if os.environ.get("BENCH_DEBUG"):
            for name, look in (("full", full_look), ("seen", screen_part(env, window, region))):
                subprocess.run(["convert", "-size", f"{region[2]}x{region[3]}", "-depth", "8", "rgb:-",
                                f"/tmp/watch-bridge-{name}.png"], input=look)
        return None
    time.sleep(1)
    storm = subprocess.Popen([sys.executable, "-c", STORM, folder, str(renames), str(deletions)],
                             stdout=subprocess.PIPE, text=True)
    started = float(storm.stdout.readline())
    storm.wait()
    ended = float(storm.stdout.readline())
    shown = wait_look(left_look)
    print("bridge off: the screen read every %.0f ms (median), so its figures are that much coarser"
          % (1000 * statistics.median(looks)))
    proc.terminate()
    proc.wait(10)
    if shown is None:
        return None
    return shown - ended, ended - started


if __name__ == "__main__":
    sys.exit(main())
