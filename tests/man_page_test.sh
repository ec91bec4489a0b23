#!/usr/bin/env bash
# The man page against the program: every flag and command --help prints is
# in docs/quorvelt.6.scd, the committed docs/quorvelt.6 is what scdoc makes
# of it (when scdoc is here), and man renders the page without a warning.
#     man_page_test.sh <quorvelt> <docs dir>
set -uo pipefail
program="$1"
source="$2/quorvelt.6.scd"
page="$2/quorvelt.6"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

help="$("$program" --help)" || fail "quorvelt --help failed"
# The flags: --name anywhere, and "--" alone (the end of the flags).
flags="$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u)"
grep -qE '^\s+--\s' <<<"$help" && flags+=$'\n--'
# The commands: "quorvelt <command>" at the start of a line of the help.
commands="$(grep -oE '^\s+quorvelt [a-z]+' <<<"$help" | awk '{print $2}' | sort -u)"
[ -n "$flags" ] || fail "no flags found in --help"
[ -n "$commands" ] || fail "no commands found in --help"
for flag in $flags; do
    grep -qF -- "*$flag*" "$source" || fail "$flag is in --help but not in $source"
done
for command in $commands; do
    grep -qE -- "^\*(quorvelt )?$command\*" "$source" ||
        fail "the command $command is in --help but not in $source"
done

if command -v scdoc >/dev/null; then
    # Dated as the committed page is: only the text is compared.
    day="$(sed -nE 's/^\.TH "[^"]*" "[^"]*" "([0-9-]+)".*/\1/p' "$page")"
    epoch="$(date -u -d "${day:-1970-01-01}" +%s)"
    if ! diff <(SOURCE_DATE_EPOCH="$epoch" scdoc <"$source") "$page" >/dev/null; then
        fail "$page is not what scdoc makes of $source: run SOURCE_DATE_EPOCH=\$(date +%s) scdoc < $source > $page"
    fi
else
    echo "scdoc missing: the committed page is not compared with its source"
fi

if command -v man >/dev/null; then
    warnings="$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man warns of $page: $warnings"
else
    fail "man is missing (install man-db)"
fi

[ "$failures" -eq 0 ] && echo "man page: every flag and command, no warning"
exit $((failures > 0))
