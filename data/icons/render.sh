#!/usr/bin/env bash
# Draws the icon's PNG sizes from the SVG (rsvg-convert, Debian's librsvg2-bin).
# The PNGs are kept in the repository, so building needs no SVG renderer; run
# this after changing the SVG.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
id=org.veskcompare.VeskCompare
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$id.svg" -o "$id-$size.png"
done
