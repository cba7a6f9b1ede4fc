#!/usr/bin/env bash
# --help and --version answer on standard output and end with 0, with no
# display at all (no X server, no platform plugin asked for).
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
echo "command_line: --help and --version answer without a display"
