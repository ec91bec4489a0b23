#!/usr/bin/env bash
# Configures and builds the fuzz targets in build-fuzz (clang, libFuzzer,
# address and undefined-behaviour sanitizers), then writes the seed corpora
# into build-fuzz/seeds.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVELT_FUZZ_BUILD:-$top/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVELT_FUZZ=ON -DQUORVELT_TESTS=OFF -DQUORVELT_PROGRAM=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    >/dev/null
cmake --build "$build" -j"$(nproc)" --target universe fuzz_definitions fuzz_situation fuzz_notes \
    fuzz_input fuzz_recording fuzz_settings fuzz_check fuzz_make_seeds
rm -rf "$build/seeds"
"$build/fuzz/fuzz_make_seeds" "$build/seeds"
