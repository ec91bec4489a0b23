#!/usr/bin/env bash
# The web page's tests: builds the page (scripts/web.sh build) and the
# native tools its frames are compared with, then drives the page in
# headless Chromium (tests/web/browser_test.py), and measures the page's
# figures once, briefly (tests/web/bench_web.py --quick: it builds and
# runs). Installs Emscripten and Chromium (Debian's packages) when they are
# missing.
#
#     tests/web/run.sh          the tests, then the quick figures
#     tests/web/run.sh bench    the figures alone, measured in full
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
out="${QUORVELT_WEB_BUILD_DIR:-$top/build-web}"
jobs="${JOBS:-$(nproc)}" # the build's parallelism, as scripts/web.sh takes it

if [ ! -x /usr/bin/chromium ]; then
    echo "Installing: chromium"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq chromium
fi

QUORVELT_WEB_BUILD_DIR="$out" "$top/scripts/web.sh" build
cmake -S "$top" -B "$out/native" -DQUORVELT_BENCH=ON >/dev/null
cmake --build "$out/native" -j"$jobs" --target quorvelt_runner dock_at bench_outputs busiest_frame \
    >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build "$out/wasm" -j"$jobs" --target node_bench_outputs \
    web_busiest_frame >/dev/null
if [ "${1:-}" = "bench" ]; then
    exec python3 "$top/tests/web/bench_web.py" "$out"
fi
python3 "$top/tests/web/browser_test.py" "$out"
python3 "$top/tests/web/bench_web.py" --quick "$out"
