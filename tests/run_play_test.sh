#!/usr/bin/env bash
# scripts/run.sh keeps play/ up to date with the sample universe: PIXELS.DEF,
# the panoramas and the attract flight are copied when missing or when the built ones are newer
# and differ; the player's situations, notes and snapshots are never touched.
#     run_play_test.sh <source dir>
set -uo pipefail
# shellcheck source=../scripts/run.sh
source "$1/scripts/run.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
universe="$scratch/universe"
play="$scratch/play"
mkdir -p "$universe"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# file, expected content
expect() {
    if [ ! -f "$1" ]; then
        fail "$1 is missing"
    elif [ "$(cat "$1")" != "$2" ]; then
        fail "$1 holds '$(cat "$1")', not '$2'"
    fi
}

stamp() {
    stat -c %Y "$1"
}

printf 'world 1' >"$universe/PIXELS.DEF"
printf 'stars 1' >"$universe/STARS.atm"
printf 'flight 1' >"$universe/ATTRACT.QRF"
# Left in the built universe by a tool: not part of the universe.
printf 'tool save' >"$universe/QUORVELT.DIT"
touch -d '2020-01-01 10:00' "$universe"/*

# A first run makes play/.
refresh_play "$universe" "$play" 2>/dev/null
expect "$play/PIXELS.DEF" 'world 1'
expect "$play/STARS.atm" 'stars 1'
expect "$play/ATTRACT.QRF" 'flight 1'
[ ! -e "$play/QUORVELT.DIT" ] || fail "a situation of the built universe was copied"

# The player's files.
printf 'save S' >"$play/QUORVELT.SIT"
printf 'save A' >"$play/QUORVELT.AIT"
printf 'note' >"$play/TEXT-007.FIX"
printf 'picture' >"$play/SNAP.BMP"
touch -d '2020-01-02 10:00' "$play"/QUORVELT.SIT "$play"/QUORVELT.AIT "$play"/TEXT-007.FIX "$play"/SNAP.BMP
saves_before="$(cd "$play" && stat -c '%n %Y %s' QUORVELT.SIT QUORVELT.AIT TEXT-007.FIX SNAP.BMP)"

# The sample universe changes: a new PIXELS.DEF, a new panorama, a new
# situation left by a tool.
printf 'world 2' >"$universe/PIXELS.DEF"
printf 'nebula 1' >"$universe/NEBULA.atm"
printf 'flight 2' >"$universe/ATTRACT.QRF"
printf 'other tool save' >"$universe/QUORVELT.SIT"
touch -d '2020-01-03 10:00' "$universe"/PIXELS.DEF "$universe"/NEBULA.atm "$universe"/ATTRACT.QRF "$universe"/QUORVELT.SIT
refresh_play "$universe" "$play" 2>"$scratch/err"
expect "$play/PIXELS.DEF" 'world 2'
expect "$play/NEBULA.atm" 'nebula 1'
expect "$play/ATTRACT.QRF" 'flight 2'
expect "$play/STARS.atm" 'stars 1'
grep -q 'PIXELS.DEF' "$scratch/err" || fail "the refresh of PIXELS.DEF was not reported"
saves_after="$(cd "$play" && stat -c '%n %Y %s' QUORVELT.SIT QUORVELT.AIT TEXT-007.FIX SNAP.BMP)"
[ "$saves_before" = "$saves_after" ] || fail "the player's files changed: $saves_after"
expect "$play/QUORVELT.SIT" 'save S'

# Rebuilt panoramas with the same bytes are not copied again.
touch -d '2020-01-04 10:00' "$universe/STARS.atm"
before="$(stamp "$play/STARS.atm")"
refresh_play "$universe" "$play" 2>/dev/null
[ "$(stamp "$play/STARS.atm")" = "$before" ] || fail "an unchanged panorama was copied again"

# A PIXELS.DEF edited in play/ after the last change of the universe stays.
printf 'my world' >"$play/PIXELS.DEF"
touch -d '2020-01-05 10:00' "$play/PIXELS.DEF"
refresh_play "$universe" "$play" 2>/dev/null
expect "$play/PIXELS.DEF" 'my world'

# ... until the universe changes again.
printf 'world 3' >"$universe/PIXELS.DEF"
touch -d '2020-01-06 10:00' "$universe/PIXELS.DEF"
refresh_play "$universe" "$play" 2>/dev/null
expect "$play/PIXELS.DEF" 'world 3'

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "run.sh refresh of play/: all passed"
