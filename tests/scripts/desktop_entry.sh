#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate and offers Tarnwick for
# folders: it declares the folder type and hands the folder on in Exec.
# Usage: desktop_entry.sh [<path-to-tarnwick> <build-dir>] (both unused)
set -euo pipefail

entry="$(dirname "$0")/../../app/tarnwick.desktop"
if ! command -v desktop-file-validate >/dev/null; then
    echo "desktop_entry: 'desktop-file-validate' is missing (package desktop-file-utils)" >&2
    exit 1
fi
# Hints are advice; errors and warnings fail.
report=$(desktop-file-validate "$entry" 2>&1 || true)
if echo "$report" | grep -E ': (error|warning):' >&2; then
    exit 1
fi
grep -qx 'MimeType=inode/directory;' "$entry" || { echo "desktop_entry: no MimeType=inode/directory;" >&2; exit 1; }
grep -qE '^Exec=tarnwick %[FU]$' "$entry" || { echo "desktop_entry: Exec hands on no folder" >&2; exit 1; }
echo "desktop_entry: valid, and offered for folders"
