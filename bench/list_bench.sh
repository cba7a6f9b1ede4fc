#!/usr/bin/env bash
# Lists a folder of 100,000 files through the file-system service and with
# `find -maxdepth 1 -printf '%s %f\n'`, several times each on the same warm
# folder, and prints the median times and their ratio.
# Usage: bash bench/list_bench.sh [BUILD_DIR] [FILES]
set -euo pipefail
build=${1:-build}
count=${2:-100000}
runs=7
program="$build/bench/list_bench"
[ -x "$program" ] || { echo "build $program first (bash tools/build)"; exit 2; }

data=$(mktemp -d "${TMPDIR:-/var/tmp}/tarnwick-list.XXXXXX")
trap 'rm -rf "$data"' EXIT
python3 - "$data" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    with open(os.path.join(folder, "file_%06d.dat" % i), "wb") as f:
        f.write(b"x" * (i % 997))
PY

# Both must see the same files; sort because neither promises an order.
cmp <("$program" "$data" | sort) <(find "$data" -mindepth 1 -maxdepth 1 -printf '%s %f\n' | sort) \
    || { echo "the two listings differ"; exit 1; }

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_of() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}
service=() baseline=()
for _ in $(seq $runs); do
    baseline+=("$(time_of find "$data" -mindepth 1 -maxdepth 1 -printf '%s %f\n')")
    service+=("$(time_of "$program" "$data")")
done
s=$(printf '%s\n' "${service[@]}" | median)
b=$(printf '%s\n' "${baseline[@]}" | median)
echo "listing $count files: service ${s} us, find ${b} us (median of $runs)"
awk -v s="$s" -v b="$b" 'BEGIN { printf "ratio service/find: %.2f (target 1.20 or less)\n", s / b }'
