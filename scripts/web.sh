#!/usr/bin/env bash
# Builds the program as a web page into build-web/site and serves it on
# http://127.0.0.1:8080/ (QUORVELT_WEB_PORT to change it). Installs
# Emscripten (Debian's package) when it is missing.
#
#     ./scripts/web.sh            build and serve
#     ./scripts/web.sh build      build only
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${QUORVELT_WEB_BUILD_DIR:-$top/build-web}"
port="${QUORVELT_WEB_PORT:-8080}"
jobs="${JOBS:-$(nproc)}" # the build's parallelism

"$top/scripts/deps.sh"
if ! command -v emcmake >/dev/null 2>&1; then
    echo "Installing: emscripten"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq emscripten
fi
# Emscripten's JavaScript optimizer finds Debian's acorn here.
export NODE_PATH=/usr/share/nodejs

# The sample universe (its panoramas are made by a native tool).
cmake -S "$top" -B "$out/native" -DCMAKE_BUILD_TYPE=Release -DQUORVELT_PROGRAM=OFF \
    -DQUORVELT_TESTS=OFF >/dev/null
cmake --build "$out/native" -j"$jobs" --target universe >/dev/null

emcmake cmake -S "$top" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release -DQUORVELT_TESTS=OFF \
    -DQUORVELT_UNIVERSE_DIR="$out/native/universe" >/dev/null
cmake --build "$out/wasm" -j"$jobs" --target quorvelt_web web_page
rm -rf "$out/site"
cp -r "$out/wasm/site" "$out/site"
echo "The page: $out/site"

if [ "${1:-}" = "build" ]; then
    exit 0
fi
echo "Serving http://127.0.0.1:$port/ (Ctrl+C ends)"
cd "$out/site"
exec python3 -m http.server "$port" --bind 127.0.0.1
