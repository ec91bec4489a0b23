#!/usr/bin/env bash
# Builds the Debian package quorvelt_<version>_<arch>.deb with CPack into the
# top of the source tree (or the folder given): a release build installed
# under /usr, the program in /usr/games as Debian has games, its library
# dependencies computed by dpkg-shlibdeps.
#     ./scripts/package.sh [output folder]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$top}" && cd "${1:-$top}" && pwd)"
"$top/scripts/deps.sh"
build="${QUORVELT_PACKAGE_BUILD_DIR:-$top/build-package}"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Debian's hardening flags over the build the tests run (RelWithDebInfo,
# stripped by CPack).
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_INSTALL_BINDIR=games \
    -DQUORVELT_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
# Only what the package holds is built (cpack builds nothing more).
cmake --build "$build" -j"${QUORVELT_JOBS:-$(nproc)}" --target quorvelt universe install_docs
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
deb="$(ls "$build"/package/quorvelt_*.deb)"
cp "$deb" "$out/"
echo "$out/$(basename "$deb")"
