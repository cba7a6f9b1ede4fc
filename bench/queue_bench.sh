#!/usr/bin/env bash
# Copies a 1 GiB file through the copy queue (manager and job strip running)
# and with cp on the same disk, several times each, and prints the medians
# and their ratio.
# usage: bench/queue_bench.sh [build folder] [runs]
set -euo pipefail

build=${1:-build}
runs=${2:-11}
program="$build/bench/queue_bench"
[[ -x "$program" ]] || { echo "build the queue_bench target first ($program)" >&2; exit 2; }

# The data lives on a real disk, in a folder removed at the end.
source "$(dirname "$0")/support/scratch.bash" queue-bench
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "making 1 GiB of data in $scratch ($(stat -f -c %T "$scratch"))"
head -c 1G /dev/urandom > "$scratch/source.bin"
sync

"$program" "$scratch/source.bin" "$scratch" "$runs"
