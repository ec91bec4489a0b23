#!/usr/bin/env bash
# dock_at's arguments: bad pixel numbers and letters are refused with the
# usage and exit code 2 before anything is saved; a good call says what it
# saved.
#     dock_at_test.sh <dock_at program> <universe dir>
set -uo pipefail
dock_at="$1"
universe="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$universe"/* "$scratch"/
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Each refused call: pixel, letter, a text the message must hold.
refused=(
    "abc|H|the pixel must be a number from 0 to 499, not \"abc\""
    "1x|H|not \"1x\""
    "-1|H|not \"-1\""
    "|H|not \"\""
    "500|H|not \"500\""
    "0001|H|not \"0001\""
    "130|H|no pixel 130: the universe has 120 pixels (0 to 119)"
    "1|HH|the letter must be one of A to Z or *, not \"HH\""
    "1|7|not \"7\""
    "1||not \"\""
    "1|/|not \"/\""
)
for row in "${refused[@]}"; do
    IFS='|' read -r pixel letter text <<<"$row"
    "$dock_at" "$scratch" "$pixel" "$letter" >"$scratch/out" 2>"$scratch/err"
    code=$?
    [ "$code" -eq 2 ] || fail "pixel '$pixel' letter '$letter': exit code $code, not 2"
    grep -qF -- "$text" "$scratch/err" || fail "pixel '$pixel' letter '$letter': no '$text' in: $(cat "$scratch/err")"
    grep -q '^usage: dock_at' "$scratch/err" || fail "pixel '$pixel' letter '$letter': no usage"
    [ ! -s "$scratch/out" ] || fail "pixel '$pixel' letter '$letter': printed $(cat "$scratch/out")"
    if ls "$scratch"/QUORVELT.* >/dev/null 2>&1; then
        fail "pixel '$pixel' letter '$letter': a situation was saved"
        rm -f "$scratch"/QUORVELT.*
    fi
done

# A good call saves the situation and says so; a small letter is a capital.
"$dock_at" "$scratch" 1 h walk >"$scratch/out" 2>"$scratch/err"
code=$?
[ "$code" -eq 0 ] || fail "pixel 1 letter h: exit code $code: $(cat "$scratch/err")"
expected="dock_at: saved QUORVELT.HIT in $scratch: docked on pixel 1 (type 1), the pilot outside; start there with: quorvelt H"
[ "$(cat "$scratch/out")" = "$expected" ] || fail "pixel 1 letter h printed: $(cat "$scratch/out")"
[ -s "$scratch/QUORVELT.HIT" ] || fail "pixel 1 letter h: no QUORVELT.HIT"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "dock_at arguments: all passed"
