#!/usr/bin/env bash
# Copies two trees with the service's CopyFolder, with Copy Folder + Paste
# through the main window (headless) and with cp -a on the same disk, taking
# turns, and prints the medians and their ratios to cp -a: 20,000 small
# files in 500 folders, and a folder holding a 4 GiB sparse file with 1 MiB
# of data (with the room each copy takes).
# usage: bench/tree_bench.sh [build folder] [runs]
set -euo pipefail

build=${1:-build}
runs=${2:-7}
program="$build/bench/tree_bench"
[[ -x "$program" ]] || { echo "build the tree_bench target first ($program)" >&2; exit 2; }

# The data lives on a real disk, in a folder removed at the end.
source "$(dirname "$0")/support/scratch.bash" tree-bench
echo "scratch folder $scratch ($(stat -f -c %T "$scratch"))"

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" "$scratch" "$runs"
