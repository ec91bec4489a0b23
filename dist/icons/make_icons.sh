#!/usr/bin/env bash
# Draws the PNG sizes of the icon from its SVG (rsvg-convert, librsvg2-bin).
# The PNGs are committed: run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" io.github.quorvelt.Quorvelt.svg \
        -o "hicolor/${size}x${size}/apps/io.github.quorvelt.Quorvelt.png"
done
