#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
# xvfb and xdotool: the tests of the desktop program on a real X server.
# libinih-dev: the reader of the settings file.
# libgif-dev and FFmpeg's libraries: quorvelt export (GIF, WebM, MP4).
packages=(build-essential cmake g++ clang libsdl2-dev libgtest-dev libgmock-dev
          libbenchmark-dev libpng-dev libxxhash-dev libinih-dev nlohmann-json3-dev pkg-config
          xvfb xdotool libgif-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev)
# The man page (scdoc, man-db), the Debian package (dpkg-dev, lintian, file)
# and the validators of the desktop entry and the AppStream metadata.
packages+=(scdoc man-db dpkg-dev lintian file desktop-file-utils appstream)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
