#!/usr/bin/env bash
# Starts the real program on a private X server, waits for its window, presses
# F1 and waits for the About box, closes it, then browses through the
# accessibility interface: expands C:, opens the folder of a small fixture,
# sees its files and the size label, clicks a file, then copies that file
# into the fixture's subfolder with Copy File and Paste and checks it in the
# list and on disk; expands a folder by its arrow and deletes the highlighted
# folder; renames a file ending the edit with Tab; makes and removes a file in
# the listed folder from outside and sees the list follow; reads the viewer's
# text and a hex dump through the Text interface; pastes a folder of 120,000
# files, watching the window answer and its progress, and stops it with
# Escape; then starts the program on a folder and sees it opened. Saves a screenshot into the build folder.
# Usage: real_window.sh <path-to-tarnwick> <build-dir>
set -euo pipefail

program=${1:?path to tarnwick}
build=${2:?build folder}
shot="$build/real_window.png"

# Xvfb, a session bus with accessibility, and the helpers every real-window
# script uses (wait_for, cleanup of the program and the server).
who=real_window
source "$(dirname "$0")/x_session.bash"

# A small fixture to browse: two files, one of them 11 bytes long.
fixture="$work/fixture"
mkdir -p "$fixture/Inner"
printf 'hello world' >"$fixture/notes.txt"
printf 'x' >"$fixture/tiny.dat"
# Two sibling folders for the delete after an expansion, and three files for
# a rename ended with Tab.
mkdir -p "$fixture/Sibs/delme" "$fixture/Sibs/keepme/inside" "$fixture/Ren"
printf 'd' >"$fixture/Sibs/delme/d.txt"
printf 'k' >"$fixture/Sibs/keepme/inside/k.txt"
for name in b c a; do printf '%s' "$name" >"$fixture/Ren/$name.txt"; done

"$program" >"$work/tarnwick.log" 2>&1 &
app_pid=$!

window_titled() {
    kill -0 "$app_pid" 2>/dev/null || { echo "real_window: the program ended" >&2; cat "$work/tarnwick.log" >&2; exit 1; }
    xdotool search --onlyvisible --name "^$1\$" >"$work/found" 2>/dev/null && [ -s "$work/found" ]
}

if ! wait_for 30 window_titled "Tarnwick"; then
    echo "real_window: no window titled Tarnwick appeared" >&2
    cat "$work/tarnwick.log" >&2
    exit 1
fi
main_window=$(head -n1 "$work/found")
echo "real_window: main window $main_window on $DISPLAY"

# No window manager runs here, so give the window the focus directly. A key
# sent before the window takes the focus is lost: press again, a few times at most.
about_seen=false
for attempt in 1 2 3 4; do
    timeout 10 xdotool windowfocus --sync "$main_window" || true
    xdotool key F1
    if wait_for 5 window_titled "About Tarnwick"; then
        about_seen=true
        break
    fi
    echo "real_window: no About box yet after F1 (attempt $attempt)"
done
if ! $about_seen; then
    echo "real_window: F1 did not bring up the About box" >&2
    cat "$work/tarnwick.log" >&2
    exit 1
fi
about_window=$(head -n1 "$work/found")
echo "real_window: About box $about_window"

# A click anywhere on the About box closes it.
xdotool mousemove --window "$about_window" 20 20 click 1
about_gone() { ! xdotool search --onlyvisible --name '^About Tarnwick$' >/dev/null 2>&1; }
if ! wait_for 10 about_gone; then
    echo "real_window: the About box did not close on a click" >&2
    exit 1
fi

if ! timeout 120 /usr/bin/python3 "$(dirname "$0")/real_browse.py" "$fixture" notes.txt Inner; then
    echo "real_window: browsing through the accessibility interface failed" >&2
    cat "$work/tarnwick.log" >&2
    exit 1
fi

# The paste, seen from outside the program.
if ! cmp -s "$fixture/notes.txt" "$fixture/Inner/notes.txt"; then
    echo "real_window: the pasted copy is not on disk" >&2
    exit 1
fi

# The viewer read aloud: a text file, and a raw dump of 200 bytes in hex.
head -c 200 /dev/zero | tr '\0' 'A' >"$fixture/dump.dat"
if ! timeout 120 /usr/bin/python3 "$(dirname "$0")/real_viewer.py" "$fixture" notes.txt 'hello world' dump.dat; then
    echo "real_window: reading the viewer through the accessibility interface failed" >&2
    cat "$work/tarnwick.log" >&2
    exit 1
fi

timeout 30 import -window root "$shot"
if [ ! -s "$shot" ]; then
    echo "real_window: no screenshot" >&2
    exit 1
fi
echo "real_window: screenshot in $shot"

# A long paste, watched and stopped: 120,000 small files (enough that it
# lasts seconds on a fast disk), each holding its own
# path, pasted into an empty folder; Escape stops it part way.
long="$work/long"
mkdir -p "$long/Into"
/usr/bin/python3 - "$long/Many" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(600):
    folder = os.path.join(root, "d%03d" % d)
    os.makedirs(folder)
    for f in range(200):
        name = "f%03d.txt" % f
        with open(os.path.join(folder, name), "w") as out:
            out.write("d%03d/%s" % (d, name))
PY
sync
if ! timeout 180 /usr/bin/python3 "$(dirname "$0")/real_long_paste.py" "$long" Many Into "$main_window"; then
    echo "real_window: the long paste through the accessibility interface failed" >&2
    cat "$work/tarnwick.log" >&2
    exit 1
fi

# Started on a folder, as the desktop starts it with %F: the tree is open down
# to the folder and its files are listed, without a click.
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
"$program" "$fixture/Inner" >"$work/tarnwick-folder.log" 2>&1 &
app_pid=$!
if ! wait_for 30 window_titled "Tarnwick"; then
    echo "real_window: no window when started on a folder" >&2
    cat "$work/tarnwick-folder.log" >&2
    exit 1
fi
if ! timeout 60 /usr/bin/python3 - "$fixture" <<'PY'
import sys, time
import pyatspi

fixture = sys.argv[1]


def walk(node, depth=0):
    if node is None or depth > 12:
        return
    yield node
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1)


def find(test):
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name.lower() != "tarnwick":
            continue
        for node in walk(app):
            try:
                if test(node):
                    return node
            except Exception:
                continue
    return None


deadline = time.time() + 30
while time.time() < deadline:
    listed = find(lambda n: n.name == "notes.txt" and n.getRole() != pyatspi.ROLE_FRAME)
    label = find(lambda n: n.name.startswith("1 Files: 11 Bytes"))
    selected = find(lambda n: n.name == "Inner" and n.getState().contains(pyatspi.STATE_SELECTED))
    if listed and label and selected:
        print("real_window: started on %s/Inner: 'Inner' highlighted, its file listed" % fixture)
        sys.exit(0)
    time.sleep(0.2)
sys.exit("real_window: started on a folder, the tree or the list did not show it")
PY
then
    cat "$work/tarnwick-folder.log" >&2
    exit 1
fi
