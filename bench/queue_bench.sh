#!/usr/bin/env bash
# Copies a 1 GiB file through the copy queue (manager and job strip running)
# and with cp on the same disk, several times each, and prints the medians
# and their ratio; then 10,000 small files (from /usr/share/locale) through
# the queue against cp, the time to queue a job, and the manager's start with
# 1,000 saved jobs against none.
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

# Small files: the first 10,000 of a real tree, under names of their own.
echo "making 10,000 small files in $scratch/small"
mkdir "$scratch/small"
i=0
while IFS= read -r file; do
    i=$((i + 1))
    cp -- "$file" "$scratch/small/$(printf 'f%05d' "$i")"
done < <(find /usr/share/locale /usr/share -xdev -type f -size -64k 2>/dev/null | head -n 10000)
sync
"$build/bench/queue_many_bench" "$scratch/small" "$scratch"
