# Sourced by the real-window scripts (set `who` first, and `work_base` for a
# work folder elsewhere than /tmp): checks the tools, makes the work folder
# `work`, starts a private X server and a session bus on which the
# accessibility bus starts on demand, keeps the program's state in the work
# folder, and ends the program (`app_pid`), the server and the bus on exit.
# shellcheck shell=bash

for tool in Xvfb xdotool import dbus-daemon; do
    if ! command -v "$tool" >/dev/null; then
        echo "$who: '$tool' is missing (packages xvfb, xdotool, imagemagick, dbus-daemon)" >&2
        exit 1
    fi
done
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "$who: python3-pyatspi is missing" >&2
    exit 1
fi

work=$(mktemp -d "${work_base:-${TMPDIR:-/tmp}}/tarnwick-$who.XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$app_pid" ] && wait "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Polls `condition` (a command) every 0.1 s for up to `seconds`.
wait_for() {
    local seconds=$1; shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.1
    done
}

# Xvfb picks a free display itself and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
display_known() { [ -s "$work/display" ]; }
if ! wait_for 20 display_known; then
    echo "$who: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A session bus of our own, on which the accessibility bus starts on demand.
bus_pid=""
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
bus_pid=$(head -n1 "$work/bus.pid")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0

# The program's own state (its saved copy queue) lives in the work folder,
# never in the user's.
export XDG_STATE_HOME="$work/state"
