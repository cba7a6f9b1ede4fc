#!/usr/bin/python3
"""The real program beside a share whose server stops answering, driven as a
person and a screen reader drive it (Xvfb, openbox, the accessibility bus).

In a mount namespace of its own, a FUSE share (bench/browse_bench_share.py)
is mounted under /mnt, so the program makes a drive of it. The program is
started, the share's drive clicked and listed, C: clicked, and then the
server made to stop answering. Then:
  (a) the share's drive is clicked again, and the window's answer to an
      accessibility query (a button's name and place) is timed for a few
      seconds (target: every answer within 100 ms);
  (b) the window is closed (Alt+F4 through the window manager) and the time
      until the process has ended is measured (target 1 s);
  (c) the program is started again with the share already hung and timed
      until its main window is on the accessibility tree, and until the
      share's drive shows "(Not Ready)"; the baseline is the same start
      with no share mounted, in the same run (target: within 1 s more);
  (d) in the last of those windows, C: is clicked and timed until listed,
      and the server made to answer again: the time until the share's drive
      is ready again by itself.
When the window stops answering or its main thread does not end, where its
threads wait is printed (the call, its path, the program's functions on the
stack; see stuck_threads.py). The share is unmounted and its server ended
at the end, whatever happens.

Usage: bench/share_close_bench.py [BUILD_DIR] [RUNS]
Environment: BENCH_DISPLAY (default :83), SHARE_DELAY_MS (default 20).
Needs: python3-fusepy, Xvfb, openbox, xdotool, at-spi2-core, python3-pyatspi.
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NS_MARK = "TARNWICK_SHARE_BENCH_NS"


def in_own_namespace():
    # Mounts made here stay in this process tree: nothing else sees the share.
    if os.environ.get(NS_MARK) == "1":
        return
    env = dict(os.environ, **{NS_MARK: "1"})
    argv = ["unshare", "-m", "--propagation", "private", sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
    sys.exit(subprocess.call(argv, env=env))


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def letter_of(mountpoint):
    # The program letters C: for "/" and then the mounts under /media,
    # /run/media and /mnt in the order of their mount points.
    places = ("/media/", "/run/media/", "/mnt/")
    points = set()
    with open("/proc/self/mountinfo") as f:
        for line in f:
            point = line.split()[4].encode().decode("unicode_escape")
            if any(point.startswith(p) and len(point) > len(p) for p in places):
                points.add(point)
    return chr(ord("D") + sorted(points).index(mountpoint))


def main():
    in_own_namespace()
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    exe = os.path.abspath(os.path.join(build, "tarnwick"))
    if not os.access(exe, os.X_OK):
        print(f"build {exe} first"); return 2
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import pyatspi
    from gi.repository import Atspi
    from real_session import Session
    from stuck_threads import FILE_CALLS, describe_call, program_frames

    # A frozen window is measured (up to 10 s), not given up on after the
    # library's 0.8 s.
    Atspi.set_timeout(10000, 10000)
    work = tempfile.mkdtemp(prefix="tarnwick-share-close.", dir=os.environ.get("TMPDIR", "/var/tmp"))
    source = os.path.join(work, "source")
    os.makedirs(os.path.join(source, "docs"))
    for i in range(40):
        with open(os.path.join(source, "report %02d.txt" % i), "wb") as f:
            f.write(b"z" * (i * 11))
    flag = os.path.join(work, "hang")
    mountpoint = None
    server = None
    session = None
    failed = []
    lingering = []
    # A stop from outside (timeout, Ctrl+C) still unmounts and cleans up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    try:
        session = Session(exe, display=os.environ.get("BENCH_DISPLAY", ":83"),
                          env_extra={"XDG_STATE_HOME": os.path.join(work, "state")})

        def node(frame, prefix):
            for cell in session.all("table cell", prefix, root=frame, prefix=True):
                return cell
            return None

        def fresh_name(acc):
            acc.clear_cache()
            return acc.name

        def start(wanted=None, limit=60):
            """Starts the program; returns (process, app, frame, seconds to the
            frame, seconds to `wanted(frame)`)."""
            t0 = time.monotonic()
            proc = session.spawn([exe])
            app = frame = None
            shown = ready = None
            while time.monotonic() - t0 < limit:
                if proc.poll() is not None:
                    raise AssertionError("the program ended at start-up")
                app = app or Session.app_of(proc.pid)
                if app is not None:
                    frame = frame or Session.frame_of(app)
                    if frame is not None and shown is None:
                        shown = time.monotonic() - t0
                    if frame is not None and (wanted is None or wanted(frame)):
                        ready = time.monotonic() - t0
                        break
                time.sleep(0.01)
            return proc, app, frame, shown, ready

        def close(proc, limit=10):
            """Alt+F4 on the main window (the window manager asks it to close).
            Returns the seconds until its window is gone from the screen, until
            its main thread has ended, and until the whole process has ended
            (None for what did not come within `limit`). A thread inside a
            call that the share's server has taken and not answered cannot be
            ended by anyone (the kernel waits for the answer), so the last may
            not come while the share hangs."""
            def windows(visible=False):
                return subprocess.run(["xdotool", "search"] + (["--onlyvisible"] if visible else []) +
                                      ["--pid", str(proc.pid), "--name", "^Tarnwick$"],
                                      env=session.env, capture_output=True, text=True).stdout.split()
            def main_thread_ended():
                try:
                    with open(f"/proc/{proc.pid}/stat") as f:
                        return f.read().rsplit(")", 1)[1].split()[0] in "ZX"
                except OSError:
                    return True
            found = windows()
            if found:
                subprocess.run(["xdotool", "windowactivate", "--sync", found[-1]], env=session.env,
                               capture_output=True)
            t0 = time.monotonic()
            subprocess.run(["xdotool", "key", "alt+F4"], env=session.env, check=True)
            gone = main = whole = None
            while time.monotonic() - t0 < limit and whole is None:
                now = time.monotonic() - t0
                if gone is None and not windows(visible=True):
                    gone = now
                if main is None and main_thread_ended():
                    main = now
                if proc.poll() is not None:
                    whole = now
                    gone = now if gone is None else gone
                    main = now if main is None else main
                time.sleep(0.005)
            if whole is None:
                left = [t for t in os.listdir(f"/proc/{proc.pid}/task")] if os.path.isdir(f"/proc/{proc.pid}/task") else []
                states = []
                for t in left:
                    try:
                        with open(f"/proc/{proc.pid}/task/{t}/stat") as f:
                            states.append(f.read().rsplit(")", 1)[1].split()[0])
                    except OSError:
                        pass
                print(f"    process {proc.pid} still there after {limit} s: threads in states {''.join(states)}; "
                      f"its window {'still on the screen' if windows(visible=True) else 'not shown'}")
                if windows(visible=True):
                    shot = f"/tmp/tarnwick-close-{proc.pid}.png"
                    subprocess.run(["import", "-window", "root", shot], env=session.env)
                    print(f"    (the screen then: {shot})")
                if states and states[0] not in "ZX":
                    stacks(proc, "its main thread still runs")
                lingering.append(proc)
            return gone, main, whole

        dumped = set()

        def stacks(proc, why):
            """Where a program that stopped answering waits: its main thread's
            system call and every thread inside a call on a file (asleep or
            not: a call on a share waits asleep until a signal comes), with
            the path it names and the program's functions on its stack. (A
            debugger would stop such a call for good: it is not used.)"""
            if proc.pid in dumped:
                return
            dumped.add(proc.pid)
            print(f"    ({why}; where the program waits:)")
            for tid in sorted(os.listdir(f"/proc/{proc.pid}/task"), key=int):
                try:
                    with open(f"/proc/{proc.pid}/task/{tid}/stat") as f:
                        state = f.read().rsplit(")", 1)[1].split()[0]
                    with open(f"/proc/{proc.pid}/task/{tid}/syscall") as f:
                        call = f.read().split()
                    main_thread = tid == str(proc.pid)
                    if not main_thread and (len(call) < 3 or int(call[0]) not in FILE_CALLS):
                        continue
                    print(f"      thread {tid}{' (the main thread)' if main_thread else ''}, state {state}: "
                          f"{describe_call(proc.pid, call) if len(call) >= 3 else ' '.join(call)}")
                    if len(call) >= 3:
                        for line in program_frames(proc.pid, exe, int(call[-2], 16)):
                            print("        " + line)
                except (OSError, ValueError, IndexError) as ex:
                    print(f"      thread {tid}: unreadable ({ex})")

        def click(acc):
            e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            subprocess.run(["xdotool", "mousemove", str(e.x + min(e.width // 2, 40)), str(e.y + e.height // 2),
                            "click", "1"], env=session.env, check=True)

        def wait_for(pred, limit, what):
            t0 = time.monotonic()
            while time.monotonic() - t0 < limit:
                try:
                    r = pred()
                    if r:
                        return r
                except Exception:
                    pass
                time.sleep(0.05)
            raise AssertionError(f"timed out waiting for {what}")

        def size_label(frame):
            for b in session.all("push button", None, root=frame):
                n = fresh_name(b)
                if "Files:" in n or "File:" in n:
                    return n
            return None

        # The session's first program: its close, with no share, as a baseline.
        base_close = [close(session.app_proc)[2]]
        base_shown = []
        for _ in range(runs):
            proc, app, frame, shown, _ = start()
            base_shown.append(shown)
            time.sleep(0.5)
            base_close.append(close(proc)[2])
        print(f"load average at start: {loadavg()}")
        print("no share: window on the accessibility tree after %s s (median %.3f); closed in %s s" % (
            ", ".join("%.3f" % t for t in base_shown), statistics.median(base_shown),
            ", ".join("-" if t is None else "%.3f" % t for t in base_close)))

        # The share, answering every call after a short delay.
        mountpoint = tempfile.mkdtemp(prefix="tarnwick-share-", dir="/mnt")
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "browse_bench_share.py"), source, mountpoint,
                                   os.environ.get("SHARE_DELAY_MS", "20"), flag],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.run(["mountpoint", "-q", mountpoint]).returncode == 0:
                break
            time.sleep(0.1)
        else:
            raise AssertionError("the share did not mount")
        letter = letter_of(mountpoint)
        print(f"share {mountpoint} mounted as {letter}:")

        proc, app, frame, shown, ready = start(lambda f: (lambda n: n is not None and "Not Ready" not in n.name)(
            node(f, f"{letter}: ")), 30)
        print("share answering: window after %.3f s, its drive ready after %s s" % (
            shown, "-" if ready is None else "%.3f" % ready))
        click(wait_for(lambda: node(frame, f"{letter}: "), 10, "the share's drive"))
        label = wait_for(lambda: (lambda n: n if n and n.startswith("40 Files") else None)(size_label(frame)),
                         60, "the share's listing")
        print(f"share listed: {label!r}")
        click(wait_for(lambda: node(frame, "C: "), 10, "C:"))
        wait_for(lambda: (lambda n: n and not n.startswith("40 Files"))(size_label(frame)), 30, "C:'s listing")

        # (a) The server stops answering; the window is asked for a while
        # untouched, then the share's drive is clicked.
        probe = wait_for(lambda: session.all("push button", "Create", root=frame)[0], 5, "the Create button")

        def answers_for(seconds):
            answers = []
            t_start = time.monotonic()
            while time.monotonic() - t_start < seconds:
                t0 = time.monotonic()
                try:
                    fresh_name(probe)
                    probe.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    answers.append(time.monotonic() - t0)
                except Exception as ex:
                    answers.append(float("inf"))
                    print(f"  query failed after {time.monotonic() - t0:.3f} s: {ex}")
                if answers[-1] > 0.5:
                    stacks(proc, "a query took more than 0.5 s")
                time.sleep(0.05)
            return answers

        open(flag, "w").close()
        still = answers_for(3)
        print("(a) share hung, window untouched: %d queries over 3 s, answer median %.1f ms, worst %.1f ms"
              % (len(still), 1000 * statistics.median(still), 1000 * max(still)))
        try:
            click(wait_for(lambda: node(frame, f"{letter}: "), 15, "the share's drive"))
            answers = answers_for(5)
        except AssertionError:
            print("    the share's drive could not be found to be clicked: the window does not answer")
            answers = [float("inf")]
        worst = max(answers + still)
        print("    click on the hung drive: %d queries over 5 s, answer median %.1f ms, worst %.1f ms; load %s"
              % (len(answers), 1000 * statistics.median(answers), 1000 * worst, loadavg()))
        print("    target every answer within 100 ms: %s" % ("met" if worst <= 0.1 else "NOT met"))
        if worst > 0.1:
            failed.append("a")

        # (b) Closing the window while a call on the share hangs.
        gone, main, whole = close(proc)
        fig = lambda t: "not within 10 s" if t is None else "%.3f s" % t
        print("(b) Alt+F4 with a call hanging: window gone after %s, main thread ended after %s, "
              "process ended after %s; load %s" % (fig(gone), fig(main), fig(whole), loadavg()))
        print("    target 1 s (window gone and main thread ended): %s" % (
            "met" if gone is not None and main is not None and max(gone, main) <= 1 else "NOT met"))
        if gone is None or main is None or max(gone, main) > 1:
            failed.append("b")

        # (c) Starting with the share already hung, several times.
        hung_shown, hung_ready, hung_close = [], [], []
        for run in range(runs):
            proc, app, frame, shown, ready = start(lambda f: (lambda n: n is not None and n.name.endswith(
                "(Not Ready)"))(node(f, f"{letter}: ")), 60)
            hung_shown.append(float("inf") if shown is None else shown)
            hung_ready.append(float("inf") if ready is None else ready)
            time.sleep(0.3)
            if run == runs - 1:
                break
            gone, main, _ = close(proc)
            hung_close.append(float("inf") if gone is None or main is None else max(gone, main))
        base = statistics.median(base_shown)
        shown_m, ready_m = statistics.median(hung_shown), statistics.median(hung_ready)
        print("(c) start with the share hung: window after %s s (median %.3f), the drive shown \"%s: (Not Ready)\""
              " after %s s (median %.3f); load %s" % (
                  ", ".join("%.3f" % t for t in hung_shown), shown_m, letter,
                  ", ".join("%.3f" % t for t in hung_ready), ready_m, loadavg()))
        print("    against %.3f s with no share: window +%.3f s, not-ready drive +%.3f s; target +1 s: %s" % (
            base, shown_m - base, ready_m - base, "met" if shown_m - base <= 1 else "NOT met"))
        print("    window gone and main thread ended after: %s s" % ", ".join("%.3f" % t for t in hung_close))
        if shown_m - base > 1:
            failed.append("c")

        # (d) The last of those windows: C: lists while the share hangs, and
        # the share's drive comes back by itself once the server answers.
        before = size_label(frame)
        t0 = time.monotonic()
        click(wait_for(lambda: node(frame, "C: "), 10, "C:"))
        try:
            listed = wait_for(lambda: (lambda n: n if n and n != before and re.match(r"^\d+ Files?: ", n) else None)(
                size_label(frame)), 30, "C:'s listing")
            print("(d) C: clicked with the share hung: listed (%r) after %.3f s" % (listed, time.monotonic() - t0))
        except AssertionError:
            print("(d) C: clicked with the share hung: NOT listed within 30 s")
            failed.append("d")
        os.unlink(flag)
        t0 = time.monotonic()
        back = lambda: (lambda n: n is not None and "Not Ready" not in n.name)(node(frame, f"{letter}: "))
        try:
            wait_for(back, 20, "the share's drive to be ready")
            print("    the share answers again: its drive ready after %.3f s, by itself" % (time.monotonic() - t0))
        except AssertionError:
            print("    the share answers again: its drive still \"(Not Ready)\" after 20 s (target: back by itself)")
            failed.append("d")
            # Whether a refresh of the tree (F5) brings it back.
            click(wait_for(lambda: node(frame, "C: "), 10, "C:"))
            t0 = time.monotonic()
            subprocess.run(["xdotool", "key", "F5"], env=session.env, check=True)
            try:
                wait_for(back, 20, "the share's drive to be ready after F5")
                print("    after F5 its drive is ready after %.3f s" % (time.monotonic() - t0))
            except AssertionError:
                print("    after F5 its drive is still \"(Not Ready)\" after 20 s")
        gone, main, whole = close(proc)
        print("    closed: window gone after %s s, process ended after %s s" % (
            "-" if gone is None else "%.3f" % gone, "-" if whole is None else "%.3f" % whole))
    finally:
        # The share answers again, so threads left inside its calls end.
        if os.path.exists(flag):
            os.unlink(flag)
        for proc in lingering:
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                print(f"process {proc.pid} did not end once the share answered")
        if server is not None:
            server.send_signal(signal.SIGTERM)
        if mountpoint:
            subprocess.run(["umount", "-l", mountpoint], stderr=subprocess.DEVNULL)
        if server is not None:
            try:
                server.wait(5)
            except subprocess.TimeoutExpired:
                server.kill(); server.wait()
        if session is not None:
            session.close()
        if mountpoint:
            os.rmdir(mountpoint)
        shutil.rmtree(work, ignore_errors=True)
    print("all targets met" if not failed else "targets not met: " + ", ".join(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
