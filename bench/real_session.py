"""The real program as a person and a screen reader meet it, for the
benchmarks that drive it: a private X server (Xvfb) with a window manager
(openbox), a session bus with the accessibility bus on it, and the program
started there with its accessibility bridge on. Objects are found over
AT-SPI; clicks and keys go through xdotool.

    from real_session import Session
    s = Session("build/tarnwick", display=":83", args=(folder,)); ...; s.close()
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

import pyatspi


class Session:
    def __init__(self, exe, display=":83", env_extra=None, args=()):
        self.procs = []
        self.dbus_pid = None
        self.runtime = tempfile.mkdtemp(prefix="tarnwick-bench-xdg.")
        env = dict(os.environ)
        env.update({"DISPLAY": display, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_QPA_PLATFORM": "xcb",
                    "XDG_RUNTIME_DIR": self.runtime})
        env.pop("WAYLAND_DISPLAY", None)
        if env_extra:
            env.update(env_extra)
        self.env = env
        try:
            # A server of an earlier run on the same display is let go first.
            n = display.lstrip(":")
            sock, lock = f"/tmp/.X11-unix/X{n}", f"/tmp/.X{n}-lock"
            end = time.time() + 10
            while (os.path.exists(sock) or os.path.exists(lock)) and time.time() < end:
                time.sleep(0.2)
            self.spawn(["Xvfb", display, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"])
            end = time.time() + 10
            while not os.path.exists(sock) and time.time() < end:
                time.sleep(0.1)
            time.sleep(0.3)
            self.spawn(["openbox", "--sm-disable"])
            time.sleep(0.8)
            out = subprocess.run(["dbus-launch", "--sh-syntax"], env=env, capture_output=True, text=True).stdout
            for part in out.split(";"):
                part = part.strip()
                if part.startswith("DBUS_SESSION_BUS_ADDRESS="):
                    env["DBUS_SESSION_BUS_ADDRESS"] = part.split("=", 1)[1].strip("'")
                if part.startswith("DBUS_SESSION_BUS_PID="):
                    self.dbus_pid = int(part.split("=", 1)[1])
            # This process asks the same buses as the program.
            os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
            self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
            time.sleep(1.0)
            self.app_proc = self.spawn([exe, *args])
            self.app = self.wait(lambda: self.app_of(self.app_proc.pid), 20, "the program on the accessibility bus")
            self.wait(lambda: self.frame_of(self.app), 20, "the main window to show")
            time.sleep(0.5)
        except BaseException:
            self.close()
            raise

    def spawn(self, argv, env=None):
        p = subprocess.Popen(argv, env=env or self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    @staticmethod
    def app_of(pid):
        desk = pyatspi.Registry.getDesktop(0)
        for i in range(desk.childCount):
            a = desk.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == pid:
                    return a
            except Exception:
                pass
        return None

    @staticmethod
    def frame_of(app):
        """The main window, once it shows."""
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            try:
                if w and w.name == "Tarnwick" and w.getState().contains(pyatspi.STATE_SHOWING):
                    return w
            except Exception:
                pass
        return None

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except Exception:
                    p.kill()
        if self.dbus_pid:
            try:
                os.kill(self.dbus_pid, signal.SIGTERM)
            except OSError:
                pass
            self.dbus_pid = None
        self.procs = []
        shutil.rmtree(self.runtime, ignore_errors=True)

    @staticmethod
    def wait(pred, timeout, what):
        end = time.time() + timeout
        while time.time() < end:
            try:
                r = pred()
            except Exception:
                r = None
            if r:
                return r
            time.sleep(0.2)
        raise AssertionError(f"timed out waiting for {what}")

    def all(self, role=None, name=None, root=None, prefix=False):
        """Every object under `root` of that role and name (a walk of the
        whole subtree: keep it away from a list of thousands of rows)."""
        found = []

        def walk(acc, depth=0):
            if acc is None or depth > 40:
                return
            try:
                r, n = acc.getRoleName(), acc.name or ""
            except Exception:
                return
            if (role is None or r == role) and (name is None or (n.startswith(name) if prefix else n == name)):
                found.append(acc)
            for i in range(acc.childCount):
                try:
                    walk(acc.getChildAtIndex(i), depth + 1)
                except Exception:
                    pass

        walk(root or self.app)
        return found
