# Sourced by the benchmark scripts with a name: makes `scratch`, a folder of
# that name on a real disk (/var/tmp unless that is a tmpfs, else /work),
# removed when the script ends.
# shellcheck shell=bash
base=/var/tmp
if [[ "$(stat -f -c %T "$base")" == tmpfs ]]; then
    base=/work
fi
scratch=$(mktemp -d "$base/tarnwick-$1.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
