#!/usr/bin/env bash
# Browsing in the main window against `find` on the same trees, in one run:
#  - a click on a folder of 100,000 files (until the list is filled and
#    painted and the size label set) against
#    `find DIR -maxdepth 1 -printf '%s %f\n'`;
#  - a click on a folder of 5,000 subfolders holding 3 subfolders each (until
#    the children and their placeholders are made and the tree painted)
#    against `find DIR -mindepth 1 -maxdepth 2 -type d`;
# with the window's peak resident memory; then a click on a folder of
# 1,000,000 empty files against its `find`, with the peak in bytes per file,
# and leaving it (another click) until the list is painted empty. The first
# screen of names of the 100,000 files is timed too.
# The window sorts every listing and watches the folders it shows; what the
# order and the watch cost on their own is printed beside. Prints medians and
# ratios.
# Then the service's listing alone (build/bench/list_bench), as the window
# uses it: a folder of 300 files on a share that takes 50 ms a call (the fault
# seam's delay on every look) to the whole listing, against find's way under
# the same delay (the names, then each file's status, one call at a time);
# and the big folder listed, sizes and names, in the list's order, against
# `find -printf`, with the peak memory per file.
# Then the window on that share (build/bench/browse_bench --share): the 300
# files listed from a click on the share's drive, and from start-up (the
# window opened at it), against find's way (the fault seam) and against
# `find -printf` (FUSE); and a FUSE share that takes 1 s a call, mounted
# under /mnt, timed from the window's start until its drive shows its label.
# LISTING_ONLY=1 runs the service's listing alone; SHARE_ONLY=1 the window
# on the share alone (with FILES, FOLDERS and BIG_FILES 0 it makes nothing
# else: `SHARE_ONLY=1 bash bench/browse_bench.sh build 0 0 3 0`).
# Usage: bash bench/browse_bench.sh [BUILD_DIR] [FILES] [FOLDERS] [RUNS] [BIG_FILES]
set -euo pipefail
build=${1:-build}
files=${2:-100000}
folders=${3:-5000}
runs=${4:-7}
big=${5:-1000000}
program="$build/bench/browse_bench"
lister="$build/bench/list_bench"
share_server="$(dirname "$0")/browse_bench_share.py"
[ -x "$lister" ] || { echo "build $lister first (cmake --build build --target list_bench)"; exit 2; }
[ -n "${LISTING_ONLY:-}" ] || [ -x "$program" ] || { echo "build $program first (cmake --build build --target browse_bench)"; exit 2; }

data=$(mktemp -d "${TMPDIR:-/var/tmp}/tarnwick-browse.XXXXXX")
trap 'rm -rf "$data"' EXIT
python3 - "$data" "$files" "$folders" <<'PY'
import os, sys
root, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(os.path.join(root, "share"))
for i in range(300):
    with open(os.path.join(root, "share", "report %03d.txt" % i), "wb") as f:
        f.write(b"y" * (i * 37))
os.makedirs(os.path.join(root, "files"))
for i in range(files):
    with open(os.path.join(root, "files", "file_%06d.dat" % i), "wb") as f:
        f.write(b"x" * (i % 997))
for i in range(folders):
    for j in range(3):
        os.makedirs(os.path.join(root, "tree", "folder_%05d" % i, "sub_%d" % j))
PY
# The big folder, empty files (what counts is their number), beside a tiny tree.
python3 - "$data/big" "$big" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
os.makedirs(os.path.join(root, "files"))
os.makedirs(os.path.join(root, "tree", "one"))
folder = os.path.join(root, "files")
for i in range(files):
    os.close(os.open(os.path.join(folder, "file_%07d.dat" % i), os.O_CREAT | os.O_WRONLY, 0o644))
PY

time_of() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Warm the caches once for both sides.
find "$data" > /dev/null

listing() {
    # The share: the same files both ways, then each way's time to the whole.
    cmp <("$lister" --streamed --slow 0 "$data/share" | sort) <("$lister" --one-at-a-time "$data/share" | sort) \
        || { echo "the two listings of the share differ"; exit 1; }
    local slow_runs=${SLOW_RUNS:-3} product=() baseline=()
    for _ in $(seq "$slow_runs"); do
        product+=("$(time_of "$lister" --streamed --slow 50 "$data/share")")
        baseline+=("$(time_of "$lister" --one-at-a-time --slow 50 "$data/share")")
    done
    local p b
    p=$(printf '%s\n' "${product[@]}" | median)
    b=$(printf '%s\n' "${baseline[@]}" | median)
    echo "300 files, every look 50 ms longer (the fault seam): service ${p} us, one call at a time ${b} us (median of $slow_runs)"
    awk -v s="$p" -v b="$b" 'BEGIN { printf "  ratio service/one at a time: %.2f (target 0.5 or less)\n", s / b }'
    # The same folder on a FUSE share that answers each call after 50 ms, in
    # a mount namespace of its own, against find there, where this machine
    # can mount one (python3-fusepy, root or user namespaces).
    if /usr/bin/python3 -c 'import fusepy' 2> /dev/null && unshare -m --propagation private true 2> /dev/null; then
        mkdir -p "$data/mnt"
        unshare -m --propagation private bash -s "$lister" "$data/share" "$data/mnt" "$slow_runs" "$share_server" <<'SH'
set -euo pipefail
lister=$1 source=$2 mnt=$3 runs=$4 server=$5
/usr/bin/python3 "$server" "$source" "$mnt" 50 &
server_pid=$!
trap 'umount "$mnt" 2> /dev/null || true; wait $server_pid 2> /dev/null || true' EXIT
for _ in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
cmp <("$lister" --streamed "$mnt" | sort) <(find "$mnt" -mindepth 1 -maxdepth 1 -printf '%s %f\n' | sort) \
    || { echo "the two listings of the FUSE share differ"; exit 1; }
time_of() { local start end; start=$(date +%s%N); "$@" > /dev/null; end=$(date +%s%N); echo $(( (end - start) / 1000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
product=() baseline=()
for _ in $(seq "$runs"); do
    product+=("$(time_of "$lister" --streamed "$mnt")")
    baseline+=("$(time_of find "$mnt" -maxdepth 1 -printf '%s %f\n')")
done
p=$(printf '%s\n' "${product[@]}" | median)
b=$(printf '%s\n' "${baseline[@]}" | median)
echo "300 files on a FUSE share that takes 50 ms a call: service ${p} us, find ${b} us (median of $runs)"
awk -v s="$p" -v b="$b" 'BEGIN { printf "  ratio service/find: %.2f (target 0.5 or less)\n", s / b }'
SH
    else
        echo "(no FUSE share here: python3-fusepy or a mount namespace is missing)"
    fi

    # The big folder: names and sizes in the list's order against find.
    cmp <("$lister" --streamed "$data/big/files" | sort) \
        <(find "$data/big/files" -mindepth 1 -maxdepth 1 -printf '%s %f\n' | sort) \
        || { echo "the service's listing and find's differ"; exit 1; }
    local big_runs=${BIG_LIST_RUNS:-5} service=() found=()
    for _ in $(seq "$big_runs"); do
        found+=("$(time_of find "$data/big/files" -maxdepth 1 -printf '%s %f\n')")
        service+=("$(time_of "$lister" --streamed "$data/big/files")")
    done
    p=$(printf '%s\n' "${service[@]}" | median)
    b=$(printf '%s\n' "${found[@]}" | median)
    # Processor time and peak memory, from one more run of each.
    local used found_used
    used=$( { /usr/bin/time -f '%U %S %M' "$lister" --streamed "$data/big/files" > /dev/null; } 2>&1 | tail -1)
    found_used=$( { /usr/bin/time -f '%U %S %M' find "$data/big/files" -maxdepth 1 -printf '%s %f\n' > /dev/null; } 2>&1 | tail -1)
    echo "listing $big files, sized and in order: service ${p} us, find ${b} us (median of $big_runs)"
    awk -v s="$p" -v b="$b" 'BEGIN { printf "  ratio service/find: %.2f (target 0.8 or less)\n", s / b }'
    echo "$used $found_used" | awk -v n="$big" '{ printf "  processor time: service %.2f s, find %.2f s; load average now %s\n", $1 + $2, $4 + $5, "'"$(cut -d' ' -f1 /proc/loadavg)"'";
        printf "  peak resident memory: service %d KB, %.0f bytes per file (find %d KB)\n", $3, $3 * 1024 / n, $6 }'
}
share_window() {
    local slow_runs=${SLOW_RUNS:-3} out b
    # The fault seam: every look at the share's folder 50 ms longer.
    out=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" --share "$data/share" "$slow_runs" 50)
    b=()
    for _ in $(seq "$slow_runs"); do b+=("$(time_of "$lister" --one-at-a-time --slow 50 "$data/share")"); done
    b=$(printf '%s\n' "${b[@]}" | median)
    for what in shareclick sharestart; do
        local w
        w=$(echo "$out" | awk -v k=$what '$1 == k {print $2}' | median)
        echo "window on 300 files, every look 50 ms longer (the fault seam), $what: ${w} us, find's way ${b} us"
        awk -v s="$w" -v b="$b" 'BEGIN { printf "  ratio window/find: %.2f (target 0.5 or less)\n", s / b }'
    done
    if /usr/bin/python3 -c 'import fusepy' 2> /dev/null && unshare -m --propagation private true 2> /dev/null; then
        mkdir -p "$data/mnt"
        unshare -m --propagation private bash -s "$program" "$data/share" "$data/mnt" "$slow_runs" "$share_server" <<'SH'
set -euo pipefail
program=$1 source=$2 mnt=$3 runs=$4 server=$5
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
/usr/bin/python3 "$server" "$source" "$mnt" 50 &
server_pid=$!
slow=/mnt/tarnwick-bench-slow-$$
cleanup() {
    umount "$mnt" 2> /dev/null || true
    umount "$slow" 2> /dev/null || true
    wait 2> /dev/null || true
    rmdir "$slow" 2> /dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
time_of() { local start end; start=$(date +%s%N); "$@" > /dev/null; end=$(date +%s%N); echo $(( (end - start) / 1000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
baseline=()
for _ in $(seq "$runs"); do baseline+=("$(time_of find "$mnt" -maxdepth 1 -printf '%s %f\n')"); done
b=$(printf '%s\n' "${baseline[@]}" | median)
out=$("$program" --share "$mnt" "$runs")
for what in shareclick sharestart; do
    w=$(echo "$out" | awk -v k=$what '$1 == k {print $2}' | median)
    echo "window on 300 files of a FUSE share that takes 50 ms a call, $what: ${w} us, find -printf ${b} us (median of $runs)"
    awk -v s="$w" -v b="$b" 'BEGIN { printf "  ratio window/find: %.2f (target 0.5 or less)\n", s / b }'
done
# A share that takes 1 s a call, mounted where the machine's drives are.
mkdir -p "$slow"
/usr/bin/python3 "$server" "$source" "$slow" 1000 &
for _ in $(seq 100); do mountpoint -q "$slow" && break; sleep 0.1; done
letter=$(awk '{print $5}' /proc/self/mountinfo | grep -E '^(/media/|/run/media/|/mnt/).' | sort -u \
    | awk -v p="$slow" '$0 == p {printf "%c", 68 + NR - 1}')
line=$("$program" --ready "$letter" 120 || true)
ready=$(echo "$line" | awk '{print $2}') notready=$(echo "$line" | awk '{print $4}')
echo "a FUSE share that takes 1 s a call, as $letter: ready with its label ${ready} us after the window was made (-1: not within 120 s); shown not ready at ${notready} us"
SH
    else
        echo "(no FUSE share here: python3-fusepy or a mount namespace is missing)"
    fi
}
if [ -n "${SHARE_ONLY:-}" ]; then
    share_window
    exit 0
fi
if [ -n "${LISTING_ONLY:-}" ]; then
    find "$data/big" > /dev/null
    listing
    exit 0
fi
list_find=() tree_find=()
for _ in $(seq "$runs"); do
    list_find+=("$(time_of find "$data/files" -maxdepth 1 -printf '%s %f\n')")
    tree_find+=("$(time_of find "$data/tree" -mindepth 1 -maxdepth 2 -type d)")
done
out=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" "$data" "$runs")
big_runs=3
big_find=()
find "$data/big/files" > /dev/null
for _ in $(seq "$big_runs"); do
    big_find+=("$(time_of find "$data/big/files" -maxdepth 1 -printf '%s %f\n')")
done
big_out=$(QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" "$data/big" "$big_runs")
echo "$out" | grep -E '^(click|expand)' | head -2
click=$(echo "$out" | awk '/^click/ {print $2}' | median)
expand=$(echo "$out" | awk '/^expand/ {print $2}' | median)
peak=$(echo "$out" | awk '/^peak/ {print $2}')
lf=$(printf '%s\n' "${list_find[@]}" | median)
tf=$(printf '%s\n' "${tree_find[@]}" | median)
find_peak=$( { /usr/bin/time -f '%M' find "$data/files" -maxdepth 1 -printf '%s %f\n' > /dev/null; } 2>&1 || echo "?")
sort=$(echo "$out" | awk '/^costs/ {print $3}' | median)
watch=$(echo "$out" | awk '/^costs/ {print $5}' | median)
first=$(echo "$out" | awk '/^first/ {print $2}' | median)
big_click=$(echo "$big_out" | awk '/^click/ {print $2}' | median)
big_leave=$(echo "$big_out" | awk '/^leave/ {print $2}' | median)
big_leave_shown=$(echo "$big_out" | awk '/^leave/ {print $3}' | median)
big_peak=$(echo "$big_out" | awk '/^peak/ {print $2}')
big_sort=$(echo "$big_out" | awk '/^costs/ {print $3}' | median)
bf=$(printf '%s\n' "${big_find[@]}" | median)
echo "click on $files files: window ${click} us, find ${lf} us (median of $runs)"
awk -v s="$click" -v b="$lf" 'BEGIN { printf "  ratio window/find: %.2f (target 0.8 or less)\n", s / b }'
awk -v s="$sort" -v c="$click" -v w="$watch" 'BEGIN { printf "  of which putting the names in order: %d us (%.0f%%); setting the watch: %d us\n", s, 100 * s / c, w }'
echo "  first screen of names painted: ${first} us (target 100000 or less)"
echo "expand $folders x 3 folders: window ${expand} us, find ${tf} us (median of $runs)"
awk -v s="$expand" -v b="$tf" 'BEGIN { printf "  ratio window/find: %.2f (target 0.8 or less)\n", s / b }'
echo "peak resident memory: window ${peak} KB (find listing the files: ${find_peak} KB)"
echo "click on $big files: window ${big_click} us, find ${bf} us (median of $big_runs)"
awk -v s="$big_click" -v b="$bf" 'BEGIN { printf "  ratio window/find: %.2f (target 0.8 or less)\n", s / b }'
awk -v s="$big_sort" -v c="$big_click" 'BEGIN { printf "  of which putting the names in order: %d us (%.0f%%)\n", s, 100 * s / c }'
awk -v p="$big_peak" -v n="$big" 'BEGIN { printf "  peak resident memory: %d KB, %.0f bytes per file\n", p, p * 1024 / n }'
echo "leaving the folder of $big files: the click returns after ${big_leave} us, the list is painted empty after ${big_leave_shown} us (target 100000 or less)"
listing
share_window
