#!/usr/bin/env bash
# cmake --install into a DESTDIR, then the tree moved elsewhere (the program
# finds its data from its own place), checked by installed_tree_check.sh.
#     install_test.sh <build dir> <install prefix>
set -uo pipefail
build="$1"
prefix="$2"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if ! DESTDIR="$scratch/root" cmake --install "$build" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
mv "$scratch/root$prefix" "$scratch/moved"
bash "$here/installed_tree_check.sh" "$scratch/moved" "$scratch"
