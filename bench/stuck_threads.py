"""Where a program's threads wait inside system calls, read from /proc while
they wait (a debugger would stop a call on a share that hangs for good): the
call, the path it names, and the program's own functions found on the
thread's stack."""
import os
import subprocess

CALLS = {0: "read", 4: "stat", 6: "lstat", 2: "open", 257: "openat", 262: "newfstatat", 332: "statx",
         217: "getdents64", 21: "access", 439: "faccessat2", 269: "faccessat", 137: "statfs", 138: "fstatfs",
         191: "getxattr", 192: "lgetxattr", 194: "listxattr", 195: "llistxattr", 89: "readlink", 267: "readlinkat",
         5: "fstat", 3: "close", 16: "ioctl", 202: "futex"}


FILE_CALLS = {nr for nr, name in CALLS.items() if name not in ("futex", "read", "close", "ioctl", "fstat")}


def read_string(pid, address):
    try:
        with open(f"/proc/{pid}/mem", "rb") as mem:
            mem.seek(address)
            return mem.read(4096).split(b"\0", 1)[0].decode(errors="replace")
    except (OSError, ValueError, OverflowError):
        return None


def describe_call(pid, call):
    """A system call as /proc/TID/syscall gives it: its name and a path it names."""
    nr = int(call[0])
    args = [int(a, 16) for a in call[1:7]]
    name = CALLS.get(nr, f"call {nr}")
    path = None
    if nr in (4, 6, 2, 21, 137, 191, 192, 194, 195, 89):
        path = read_string(pid, args[0])
    elif nr in (257, 262, 332, 439, 269, 267):
        path = read_string(pid, args[1])
    return name + (f" of {path!r}" if path else f" (arguments {' '.join(call[1:4])})")


def program_frames(pid, exe, sp, words=16384):
    """The program's own functions whose return addresses lie on a stack from
    `sp` (a scan, so a stale word may show too), innermost first."""
    base = None
    ranges = []
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 6 and os.path.realpath(parts[5]) == os.path.realpath(exe):
                lo, hi = (int(x, 16) for x in parts[0].split("-"))
                if base is None:
                    base = lo - int(parts[2], 16)
                if "x" in parts[1]:
                    ranges.append((lo, hi))
    if base is None:
        return []
    data = b""
    try:
        with open(f"/proc/{pid}/mem", "rb") as mem:
            # Page by page, up to the stack's end.
            at = sp
            while len(data) < words * 8:
                mem.seek(at)
                page = mem.read(4096 - at % 4096)
                if not page:
                    break
                data += page
                at += len(page)
    except OSError:
        pass
    found = []
    for i in range(0, len(data) - 7, 8):
        word = int.from_bytes(data[i:i + 8], "little")
        if any(lo <= word < hi for lo, hi in ranges):
            found.append(word - base)
    if not found:
        return []
    out = subprocess.run(["addr2line", "-f", "-C", "-e", exe] + ["%x" % (a - 1) for a in found[:60]],
                         capture_output=True, text=True).stdout.splitlines()
    frames = []
    for k in range(0, len(out) - 1, 2):
        func, where = out[k], out[k + 1]
        if "tarnwick" in func and (not frames or frames[-1].split(" (")[0] != func):
            frames.append(f"{func[:110]} ({os.path.basename(where)})")
    return frames[:18]
