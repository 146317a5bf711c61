#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Renders the application's icon (data/org.snapdeck.Snapdeck.svg) to the PNGs in data/icons/: the
# sizes compiled into the program, for a system whose Qt cannot draw SVG, and installed beside the
# SVG in the icon theme. Run after changing the SVG; needs rsvg-convert (ICON_PACKAGES).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
command -v rsvg-convert >/dev/null || {
    . "$here/packages.sh"
    echo "rsvg-convert is missing: apt-get install ${ICON_PACKAGES[*]}" >&2
    exit 1
}
mkdir -p "$top/data/icons"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" "$top/data/org.snapdeck.Snapdeck.svg" \
        --output "$top/data/icons/org.snapdeck.Snapdeck-$size.png"
done
echo "wrote data/icons/org.snapdeck.Snapdeck-{16,24,32,48,64,128,256}.png"
