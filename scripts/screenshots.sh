#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the README's screenshots: the browser, built by scripts/run.sh or scripts/test.sh, in a
# real X server at a handheld's 800x480, on generated photos.
#   scripts/screenshots.sh [PATH-TO-SNAPDECK]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
app=${1:-$top/build/src/snapdeck}
[ -x "$app" ] || { echo "build the browser first (scripts/run.sh), or pass its path" >&2; exit 1; }
. "$top/tests/e2e/xsession.sh"

work=$(mktemp -d)
trap 'stop_x_session; rm -rf "$work"' EXIT
start_x_session "$work" 800x480

# Photo-like pictures: skies, hills and fractal texture, one of them portrait.
pictures="$work/Pictures"
mkdir -p "$pictures/Holiday"
photo() { # name size seed sky ground
    convert -size "$2" -seed "$3" plasma:"$4"-"$5" -blur 0x1 \
        \( -size "$2" gradient:"$4"-none \) -compose over -composite -quality 88 "$pictures/$1"
}
photo beach.jpg 640x480 1 skyblue khaki
photo forest.jpg 640x480 2 lightgreen darkgreen
# The harbour is a 3200x2400 photo with a harbour wall of bricks, fine enough that only a zoom in
# shows them.
convert -size 3200x2400 -seed 3 plasma:lightsteelblue-steelblue -blur 0x1 \
    \( -size 1600x1200 tile:pattern:bricks -scale 200% \) \
    -compose multiply -composite -quality 90 "$pictures/harbour.jpg"
photo Holiday/mountains.jpg 640x480 4 lightcyan slategray
photo Holiday/sunset.jpg 480x640 5 orange purple
photo meadow.jpg 640x480 6 lightyellow olivedrab

start_browser "$work" "$pictures" "$app"
within 15 xdotool search --onlyvisible --name '^Snapdeck$' >/dev/null || { echo "no browser window" >&2; exit 1; }
sleep 4 # the thumbnails fill in half a second apart
import -window root "$top/docs/screenshot-list.png"

# The second row, 102 pixels down the list, holds forest.jpg.
row_y=140
xdotool mousemove 400 "$row_y" click 1
within 10 xdotool search --onlyvisible --name '^forest.jpg$' >/dev/null || { echo "no image window" >&2; exit 1; }
sleep 0.5
import -window root "$top/docs/screenshot-image.png"

# Right goes on to the next row's photo, the harbour; a double tap (here a double click) zooms in
# about that point, and the sharper decode of the part in view follows a moment later.
xdotool key Right
within 10 xdotool search --onlyvisible --name '^harbour.jpg$' >/dev/null || { echo "Right did not go on" >&2; exit 1; }
sleep 0.5
xdotool mousemove 470 330 click --repeat 2 --delay 60 1
sleep 1
import -window root "$top/docs/screenshot-zoom.png"
xdotool key Escape
sleep 0.5

xdotool mousemove 260 "$row_y" click 3
sleep 0.5
import -window root "$top/docs/screenshot-menu.png"
xdotool key Escape
echo "wrote docs/screenshot-list.png, docs/screenshot-image.png, docs/screenshot-zoom.png, docs/screenshot-menu.png"
