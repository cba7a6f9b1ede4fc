#!/usr/bin/env bash
# Copies a 1 GiB file with the service's CopyFile and with cp on the same
# disk, several times each, and prints the medians and their ratio.
# usage: bench/copy_bench.sh [build folder] [runs]
set -euo pipefail

build=${1:-build}
runs=${2:-11}
program="$build/bench/copy_bench"
[[ -x "$program" ]] || { echo "build the copy_bench target first ($program)" >&2; exit 2; }

# The data lives on a real disk, in a folder removed at the end.
source "$(dirname "$0")/support/scratch.bash" bench

echo "making 1 GiB of data in $scratch ($(stat -f -c %T "$scratch"))"
head -c 1G /dev/urandom > "$scratch/source.bin"
sync

"$program" "$scratch/source.bin" "$scratch" "$runs"
