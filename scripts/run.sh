#!/usr/bin/env bash
# Builds the program if needed and flies a universe. Arguments go to the
# program (for example: 120 pixels 300 objects, or a situation letter).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/deps.sh"
build="${QUORVELT_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvelt universe
# The universe is flown from a copy in play/ (ignored by git), so that
# situations, snapshots and notes never touch the source tree.
play="$top/play"
if [ ! -f "$play/PIXELS.DEF" ]; then
    mkdir -p "$play"
    cp "$build"/universe/* "$play"/
fi
cd "$play"
if [ $# -eq 0 ] && ! ls QUORVELT.SIT >/dev/null 2>&1; then
    set -- 120 pixels 300 objects
fi
exec "$build/quorvelt" "$@"
