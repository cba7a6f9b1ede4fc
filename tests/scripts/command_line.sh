#!/usr/bin/env bash
# --help and --version answer on standard output and end with 0, with no
# display at all (no X server, no platform plugin asked for); without a
# display and without them, the program says so and ends with 1.
# Usage: command_line.sh <path-to-tarnwick> [<build-dir>]
set -euo pipefail

tarnwick="$1"
for option in --help --version; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tarnwick" "$option" 2>/dev/null) || {
        echo "command_line: $option ended with $?" >&2
        exit 1
    }
    case "$option" in
        --help) [[ "$out" == Usage:\ tarnwick* ]] || { echo "command_line: --help printed: $out" >&2; exit 1; } ;;
        --version) [[ "$out" == Tarnwick\ * ]] || { echo "command_line: --version printed: $out" >&2; exit 1; } ;;
    esac
done
# Without a display and without an option, it says so and ends with 1.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tarnwick" /tmp >/dev/null 2>"${TMPDIR:-/tmp}/command_line.$$"
status=$?
set -e
said=$(cat "${TMPDIR:-/tmp}/command_line.$$"); rm -f "${TMPDIR:-/tmp}/command_line.$$"
if [[ $status -ne 1 || "$said" != *"no display"* ]]; then
    echo "command_line: without a display it ended with $status, saying: $said" >&2
    exit 1
fi
echo "command_line: --help and --version answer without a display; without one it says so"
