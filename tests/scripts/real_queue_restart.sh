#!/usr/bin/env bash
# A queued copy survives the program being killed. The real program, its
# reads held to 4 MiB/s by a blkio throttle, queues a 1 GiB copy with a
# shifted click on Paste, its strip at the top left; a second job queued
# behind it is stopped by a click on its strip's stop glyph; once the saved
# queue says 40 MiB are copied the job is paused from its strip's menu, and
# the program is killed with SIGKILL. Nothing shows under the destination's name; the
# partial copy and the saved queue are there. Started again, the program
# shows the job paused; Resume in the strip's menu (pressed over AT-SPI)
# takes the partial copy up again (that very file becomes the destination)
# and the copy is byte-exact, with no partial copy or saved queue left.
# Usage: real_queue_restart.sh <path-to-tarnwick> <build-dir>
set -euo pipefail

program=${1:?path to tarnwick}
build=${2:?build folder}

who=real_queue_restart
# A gigabyte goes on the build folder's disk rather than a memory-backed /tmp.
work_base="$build"
source "$(dirname "$0")/x_session.bash"

blkio=/sys/fs/cgroup/blkio
if [ ! -w "$blkio" ] || [ ! -e "$blkio/blkio.throttle.read_bps_device" ]; then
    echo "$who: skipped: no blkio cgroup here to slow the disk with"
    exit 0
fi

fixture="$work/fixture"
mkdir -p "$fixture/src" "$fixture/dst"
head -c 1G /dev/urandom >"$fixture/src/big.bin"
head -c 1M /dev/urandom >"$fixture/src/small.bin"
sync
device=$(stat -c '%Hd:%Ld' "$fixture/src/big.bin")
group="$blkio/tarnwick-$who-$$"
mkdir "$group"
trap 'cleanup; rmdir "$group" 2>/dev/null || true' EXIT
if ! echo "$device $((4 * 1024 * 1024))" >"$group/blkio.throttle.read_bps_device" 2>/dev/null; then
    echo "$who: skipped: the disk $device cannot be throttled"
    exit 0
fi
# The source leaves the page cache, so the copy reads it from the disk.
/usr/bin/python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)' "$fixture/src/big.bin"

state="$XDG_STATE_HOME/tarnwick"
# The saved queues in the state folder, lock files left out.
saved_queues() { find "$state" -maxdepth 1 -type f -name "queue-*" ! -name "*.lock" 2>/dev/null; }
window_titled() {
    kill -0 "$app_pid" 2>/dev/null || { echo "$who: the program ended" >&2; cat "$work/tarnwick.log" >&2; exit 1; }
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# The program runs in the throttled group from its first instruction.
(echo "$BASHPID" >"$group/cgroup.procs" && exec "$program") >"$work/tarnwick.log" 2>&1 &
app_pid=$!
wait_for 30 window_titled "Tarnwick" || { echo "$who: no main window" >&2; exit 1; }
if ! timeout 200 /usr/bin/python3 "$(dirname "$0")/real_queue.py" queue "$fixture" "$state" $((40 * 1024 * 1024)); then
    echo "$who: queueing the copy failed" >&2
    cat "$work/tarnwick.log" >&2
    exit 1
fi
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

if [ -e "$fixture/dst/big.bin" ]; then
    echo "$who: a partial copy shows under the destination's name" >&2
    exit 1
fi
mapfile -t partials < <(ls -A "$fixture/dst")
if [ "${#partials[@]}" -ne 1 ] || [[ "${partials[0]}" != .tarnwick-*.tmp ]]; then
    echo "$who: expected one partial copy in dst, found: ${partials[*]:-nothing}" >&2
    exit 1
fi
partial="$fixture/dst/${partials[0]}"
if [ "$(saved_queues | wc -l)" -ne 1 ] || ! grep -qF "${partials[0]}" "$(saved_queues)"; then
    echo "$who: the saved queue does not name the partial copy" >&2
    exit 1
fi
partial_inode=$(stat -c %i "$partial")
echo "$who: killed with $(stat -c %s "$partial") bytes in ${partials[0]}"

"$program" >"$work/tarnwick-again.log" 2>&1 &
app_pid=$!
wait_for 30 window_titled "Tarnwick" || { echo "$who: no main window on the second start" >&2; exit 1; }
if ! timeout 240 /usr/bin/python3 "$(dirname "$0")/real_queue.py" resume "$fixture" "$state"; then
    echo "$who: resuming the copy failed" >&2
    cat "$work/tarnwick-again.log" >&2
    exit 1
fi

if ! cmp -s "$fixture/src/big.bin" "$fixture/dst/big.bin"; then
    echo "$who: the resumed copy differs from its source" >&2
    exit 1
fi
if [ "$(stat -c %i "$fixture/dst/big.bin")" != "$partial_inode" ]; then
    echo "$who: the copy started over instead of taking up its partial copy" >&2
    exit 1
fi
if [ "$(ls -A "$fixture/dst")" != "big.bin" ] || [ -n "$(saved_queues)" ]; then
    echo "$who: left behind: $(ls -A "$fixture/dst") $(saved_queues)" >&2
    exit 1
fi
echo "$who: resumed after SIGKILL to a byte-exact copy of 1 GiB"
