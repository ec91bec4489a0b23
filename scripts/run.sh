#!/usr/bin/env bash
# Builds the program if needed and flies a universe. Arguments go to the
# program (for example: 120 pixels 300 objects, or a situation letter).
#
# The universe is flown from a copy in play/ (ignored by git), so that
# situations, snapshots and notes never touch the source tree. Each run
# brings play/ up to date with the built sample universe: its PIXELS.DEF,
# panoramas (*.atm) and attract flight (ATTRACT.QRF) are copied when
# missing, or when the built ones are newer and differ. Nothing else in play/ (situation files, notes, snapshots) is
# ever written by this script.
set -euo pipefail

# refresh_play <universe dir> <play dir>: the copy described above.
refresh_play() {
    local from="$1" to="$2" source name target
    mkdir -p "$to"
    for source in "$from"/PIXELS.DEF "$from"/*.atm "$from"/ATTRACT.QRF; do
        [ -f "$source" ] || continue
        name="$(basename "$source")"
        target="$to/$name"
        if [ ! -e "$target" ]; then
            cp -p "$source" "$target"
        elif [ "$source" -nt "$target" ] && ! cmp -s "$source" "$target"; then
            cp -p "$source" "$target"
            echo "run.sh: $name in $to refreshed from the sample universe" >&2
        fi
    done
}

# Sourced (by the tests): only the function above.
if [ "${BASH_SOURCE[0]}" != "$0" ]; then
    return 0
fi

top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/deps.sh"
build="${QUORVELT_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvelt universe
play="$top/play"
refresh_play "$build/universe" "$play"
cd "$play"
if [ $# -eq 0 ] && ! ls QUORVELT.SIT >/dev/null 2>&1; then
    set -- 120 pixels 300 objects
fi
exec "$build/quorvelt" "$@"
