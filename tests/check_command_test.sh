#!/usr/bin/env bash
# The check command as a world writer runs it: the built program on the
# sample universe (two warnings: the CRYSTAL's docking point inside its own
# tall box, and the GLOBE model whose step widens into nothing), on the
# coarse-step fixture as JSON, on a section of ASTERISKs heavy enough to
# warn of, and with --words the program refuses.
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
expected="PIXELS.DEF:313:1: warning: the docking point (0, 0, 0) is inside the COLLISION box of element 6: its top (y -200) is more than 70 from the floor at the docking point (y 0), more than a step, so the pilot who climbs out can't take a step: TYPE 14 [Q039]
 313 | DOCK, 0, 0, 0, 90, 90;
     | ^~~~
PIXELS.DEF:658:1: warning: GRIDSPHERE step 30 widens to 90 and 120 at detail levels 2 and 3, which draw nothing: element 1 of MODEL 16 [Q032]
 658 | GRIDSPHERE, 0, 0, 0, 10, 1, 30;
     | ^~~~~~~~~~
PIXELS.DEF: 0 errors, 2 warnings"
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

# Words the program refuses: its own message, exit 2, no report.
for words in "junk" "B" "10 pixels" "" "10 pixels 20 things" "pixels 10 objects 20"; do
    out="$(cd "$scratch/universe" && SDL_VIDEODRIVER=dummy "$quorvelt" check --words "$words" 2>&1)"
    code=$?
    [ "$code" -eq 2 ] || fail "--words \"$words\": exit code $code, not 2"
    case "$out" in
    *"Syntax is: QUORVELT <n> pixels <n> objects"*) ;;
    *) fail "--words \"$words\": not the program's message:
$out" ;;
    esac
done
# Words it takes, in any case and beyond the limits, as the program does.
for words in "10 PIXELS 20 Objects" "900 pixels 0 objects" "120 pixels 300 objects extra"; do
    out="$(cd "$scratch/universe" && SDL_VIDEODRIVER=dummy "$quorvelt" check --words "$words" 2>&1)"
    code=$?
    [ "$code" -eq 0 ] || fail "--words \"$words\": exit code $code, not 0:
$out"
done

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
