#!/usr/bin/env bash
# Fails when any program given links Qt's GUI or Widgets libraries.
# Usage: no_gui_links.sh <program>...
set -euo pipefail
status=0
for program in "$@"; do
    if readelf -d "$program" | grep -E 'NEEDED.*libQt6(Gui|Widgets)' ; then
        echo "no_gui_links: $program links a GUI library" >&2
        status=1
    fi
done
exit $status
