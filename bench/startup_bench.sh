#!/usr/bin/env bash
# Compares the program's start-up (launch to first painted window) and its
# memory at rest with a minimal Qt window holding the same widgets: offscreen,
# and on a private X server when Xvfb is installed.
# Usage: bash bench/startup_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-15}
bench="$build/bench/startup_bench"
program="$build/tarnwick"
[ -x "$bench" ] && [ -x "$program" ] || { echo "build $bench and $program first (bash tools/build)"; exit 2; }

# Qt's runtime folder and anything else the runs leave go to a temporary place.
work=$(mktemp -d "${TMPDIR:-/var/tmp}/tarnwick-startup.XXXXXX")
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

QT_QPA_PLATFORM=offscreen "$bench" "$program" "$runs"

if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
    echo
    DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb "$bench" "$program" "$runs"
fi

# The program's start with 1,000 copies taken over from a saved queue against
# its start with none (offscreen): the jobs come back paused, each copying a
# small file of the scratch folder.
many="$build/bench/queue_many_bench"
if [ -x "$many" ]; then
    mkdir -p "$work/none/tarnwick" "$work/saved/tarnwick" "$work/files"
    echo small >"$work/files/small.txt"
    windows="C:$(printf '%s' "$work/files/small.txt" | tr '/' '\\')"
    "$many" --saved-queue "$work/saved/tarnwick/queue-00000000000000aa" 1000 "$windows" "C:$(printf '%s' "$work/files" | tr '/' '\\')"
    median_of() {
        XDG_STATE_HOME="$1" QT_QPA_PLATFORM=offscreen "$bench" "$program" "$runs" 2>/dev/null | awk '/^  tarnwick /{print $2}'
    }
    none=$(median_of "$work/none")
    saved=$(median_of "$work/saved")
    echo
    awk -v n="$none" -v s="$saved" 'BEGIN { printf "start-up with 1,000 restored copies %.1f ms, with none %.1f ms, ratio %.2fx (target within 1.5x)\n", s, n, s / n }'
fi

# How often start-up opens the files the drive table is read from (once
# each is the aim; the mount table twice: the drive book and the mount
# watch each hold it open to hear of changes).
if command -v strace >/dev/null; then
    TARNWICK_BENCH_QUIT_AFTER_SHOW=1 QT_QPA_PLATFORM=offscreen timeout 20 \
        strace -f -e trace=openat -o "$work/opens" "$program" >/dev/null 2>&1 || true
    echo
    printf 'start-up opens: /proc/self/mountinfo %d, /dev/disk/by-label %d, /etc/fstab %d\n' \
        "$(grep -c 'self/mountinfo' "$work/opens")" "$(grep -c 'disk/by-label' "$work/opens")" \
        "$(grep -c '"/etc/fstab"' "$work/opens")"
fi
