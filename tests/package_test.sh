#!/usr/bin/env bash
# The Debian package: built by scripts/package.sh, without a lintian error,
# unpacked into a scratch root and checked there by installed_tree_check.sh
# (every file, the validators, a flight from an empty folder without a
# display).
#     tests/package_test.sh
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

deb="$("$top/scripts/package.sh" "$scratch/out" | tail -n 1)" || {
    echo "FAIL: scripts/package.sh"
    exit 1
}
case "$(basename "$deb")" in
quorvelt_*_"$(dpkg --print-architecture)".deb) ;;
*) fail "the package is named $(basename "$deb")" ;;
esac
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libsdl2 libpng libinih libxxhash; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
report="$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges')"
if grep -q '^E:' <<<"$report"; then
    fail "lintian: $(grep '^E:' <<<"$report")"
fi
[ -z "$report" ] || echo "$report"

dpkg -x "$deb" "$scratch/root" || fail "dpkg -x"
bash "$top/tests/installed_tree_check.sh" "$scratch/root/usr" "$scratch" || failures=$((failures + 1))

[ "$failures" -eq 0 ] && echo "package $(basename "$deb"): no lintian error, installs and flies"
exit $((failures > 0))
