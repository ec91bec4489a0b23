#!/usr/bin/env bash
# The check command as a world writer runs it: the built program on the
# sample universe (one warning, of the GLOBE model whose step widens into
# nothing), on the coarse-step fixture as JSON, and on a section of
# ASTERISKs heavy enough to warn of.
#     check_command_test.sh <quorvelt program> <universe dir> <fixtures dir>
set -uo pipefail
quorvelt="$1"
universe="$2"
fixtures="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The sample universe, PIXELS.DEF of the current directory by default.
mkdir "$scratch/universe"
cp "$universe"/* "$scratch/universe/"
out="$(cd "$scratch/universe" && SDL_VIDEODRIVER=dummy "$quorvelt" check)"
code=$?
expected="PIXELS.DEF:658:1: warning: GRIDSPHERE step 30 widens to 90 and 120 at detail levels 2 and 3, which draw nothing: element 1 of MODEL 16 [Q032]
 658 | GRIDSPHERE, 0, 0, 0, 10, 1, 30;
     | ^~~~~~~~~~
PIXELS.DEF: 0 errors, 1 warning"
[ "$code" -eq 0 ] || fail "sample universe: exit code $code, not 0"
[ "$out" = "$expected" ] || fail "sample universe: got
$out"

# The fixture as JSON: the same seven warnings as its text report.
json="$(cd "$fixtures" && SDL_VIDEODRIVER=dummy "$quorvelt" check coarse_steps.DEF --json)"
code=$?
[ "$code" -eq 0 ] || fail "coarse_steps.DEF --json: exit code $code, not 0"
text="$(cd "$fixtures" && SDL_VIDEODRIVER=dummy "$quorvelt" check coarse_steps.DEF)"
from_json="$(printf '%s' "$json" | python3 -c '
import json, sys
d = json.load(sys.stdin)
for x in d["diagnostics"]:
    print("%s:%d:%d: %s: %s [%s]" % (d["file"], x["line"], x["column"], x["severity"],
                                      x["message"], x["code"]))
print("%s: %d errors, %d warnings" % (d["file"], d["errors"], d["warnings"]))')" ||
    fail "coarse_steps.DEF --json: not a JSON document"
# The text's diagnostic and summary lines, without the source and caret lines.
text="$(printf '%s\n' "$text" | grep -v '^ *[0-9]* | ')"
[ "$from_json" = "$text" ] || fail "coarse_steps.DEF: JSON and text differ:
$from_json
---
$text"
[ "$(printf '%s\n' "$text" | grep -c 'widens to')" -eq 6 ] ||
    fail "coarse_steps.DEF: not six widened steps:
$text"

# Eighteen ASTERISKs of step 1 in one section: a tenth of a second a frame.
{
    printf 'SEED = 1;\r\nAUTHOR = Heavy;\r\n\r\nTYPE 0;\r\n'
    for _ in $(seq 18); do
        printf 'ASTERISK, 0, 0, 0, 100, 1;\r\n'
    done
    printf 'ENDPIXEL;\r\n'
} >"$scratch/HEAVY.DEF"
out="$(cd "$scratch" && SDL_VIDEODRIVER=dummy "$quorvelt" check HEAVY.DEF)"
case "$out" in
*"HEAVY.DEF:5:1: warning: heavy drawing: TYPE 0 takes about 0.10 s a frame"*) ;;
*) fail "HEAVY.DEF: no heavy-drawing warning:
$out" ;;
esac

# --fix on a file saved with LF line ends and a lower-case header: fixed,
# clean, the old bytes in the .bak.
mkdir "$scratch/fix"
printf 'SEED = 1;\nAUTHOR = Fix;\ntype 0;\nDOT, 0, 0, 0;\nENDPIXEL;\n' >"$scratch/fix/PIXELS.DEF"
cp "$scratch/fix/PIXELS.DEF" "$scratch/before.DEF"
(cd "$scratch/fix" && SDL_VIDEODRIVER=dummy "$quorvelt" check) >/dev/null
[ $? -eq 1 ] || fail "LF file: not an error before --fix"
out="$(cd "$scratch" && SDL_VIDEODRIVER=dummy "$quorvelt" check fix/PIXELS.DEF --fix 2>"$scratch/fix.err")"
code=$?
[ "$code" -eq 0 ] || fail "check --fix: exit code $code, not 0:
$out"
[ "$out" = "fix/PIXELS.DEF: 0 errors, 0 warnings" ] || fail "check --fix: got
$out"
cmp -s "$scratch/fix/PIXELS.DEF.bak" "$scratch/before.DEF" || fail "check --fix: no backup of the old file"
[ "$(printf 'SEED = 1;\r\nAUTHOR = Fix;\r\nTYPE 0;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n')" = "$(cat "$scratch/fix/PIXELS.DEF")" ] ||
    fail "check --fix: the file is not corrected"
grep -q 'made CR LF' "$scratch/fix.err" || fail "check --fix: does not say what it fixed: $(cat "$scratch/fix.err")"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "check command: all passed"
