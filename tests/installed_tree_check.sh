#!/usr/bin/env bash
# Checks an installed tree of the program (cmake --install into a DESTDIR, or
# a Debian package unpacked with dpkg -x): every file in place, the desktop
# entry and the AppStream metadata valid, and the program, run from an
# empty folder without a display, flying in a universe of its own made from
# the installed sample (the attract flight replayed as fast as it goes).
#     installed_tree_check.sh <prefix dir, e.g. root/usr> <scratch dir>
set -uo pipefail
prefix="$1"
scratch="$2"
id=io.github.quorvelt.Quorvelt
# bin/ from cmake --install, games/ in the Debian package.
program="$prefix/bin/quorvelt"
[ -e "$program" ] || program="$prefix/games/quorvelt"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for file in \
    share/quorvelt/PIXELS.DEF share/quorvelt/STARS.atm share/quorvelt/NEBULA.atm \
    share/quorvelt/HORIZON.atm share/quorvelt/ATTRACT.QRF share/quorvelt/editors/README.md \
    share/quorvelt/editors/vim/syntax/pixelsdef.vim share/quorvelt/editors/tasks.json \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg share/man/man6/quorvelt.6.gz \
    share/doc/quorvelt/copyright share/doc/quorvelt/changelog.gz; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
for size in 16 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    if [ ! -f "$png" ]; then
        fail "the ${size}x${size} icon is not installed"
    elif ! file "$png" | grep -q "$size x $size"; then
        fail "the ${size}x${size} icon is $(file -b "$png")"
    fi
done
[ -x "$program" ] || fail "neither bin/quorvelt nor games/quorvelt is installed"

if command -v desktop-file-validate >/dev/null; then
    out="$(desktop-file-validate "$prefix/share/applications/$id.desktop" 2>&1)" ||
        fail "desktop-file-validate: $out"
else
    echo "desktop-file-validate missing: the desktop entry is not validated"
fi
if command -v appstreamcli >/dev/null; then
    out="$(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" 2>&1)" ||
        fail "appstreamcli validate: $out"
else
    echo "appstreamcli missing: the AppStream metadata is not validated"
fi

mkdir -p "$scratch/empty"
(
    cd "$scratch/empty" &&
        XDG_DATA_HOME="$scratch/data" SDL_VIDEODRIVER=dummy timeout 120 \
            "$program" --play "$prefix/share/quorvelt/ATTRACT.QRF" --fast \
            >"$scratch/flight.out" 2>"$scratch/flight.err"
)
code=$?
[ "$code" -eq 0 ] || fail "the installed program's replay ended with $code: $(cat "$scratch/flight.out" "$scratch/flight.err")"
grep -qF "quorvelt: flying the universe in $scratch/data/quorvelt" "$scratch/flight.err" ||
    fail "the program did not say which folder it flies: $(cat "$scratch/flight.err")"
for file in PIXELS.DEF STARS.atm ATTRACT.QRF; do
    cmp -s "$prefix/share/quorvelt/$file" "$scratch/data/quorvelt/$file" ||
        fail "$file was not copied into the user's universe"
done
[ -z "$(ls -A "$scratch/empty")" ] || fail "the empty folder got files: $(ls -A "$scratch/empty")"

[ "$failures" -eq 0 ] && echo "installed tree $prefix: every file, valid, flies"
exit $((failures > 0))
