#!/usr/bin/env bash
# The main window's Paste of a 1 GiB file against cp on the same disk (the
# time) and against CopyFile on the window's thread (how long the window
# leaves its events waiting); prints the medians and their ratios.
# usage: bench/paste_bench.sh [build folder] [runs]
set -euo pipefail

build=${1:-build}
runs=${2:-5}
program="$build/bench/paste_bench"
[[ -x "$program" ]] || { echo "build the paste_bench target first ($program)" >&2; exit 2; }

# The data lives on a real disk, in a folder removed at the end.
source "$(dirname "$0")/support/scratch.bash" bench

echo "making 1 GiB of data in $scratch ($(stat -f -c %T "$scratch"))"
head -c 1G /dev/urandom > "$scratch/source.bin"
sync

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" "$scratch" "$runs"
