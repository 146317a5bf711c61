#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the README's screenshots: the browser, built by scripts/run.sh or scripts/test.sh, in a
# real X server at a handheld's 800x480, on generated photos; then the list, the long-press menu
# and the Delete question on a phone's 360x720, in the desktop's light and in its dark (told by a
# stand-in for the desktop portal, the tests' fakeportal, on a session bus of the script's own).
#   scripts/screenshots.sh [PATH-TO-SNAPDECK [PATH-TO-FAKEPORTAL]]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
app=${1:-$top/build/src/snapdeck}
[ -x "$app" ] || { echo "build the browser first (scripts/run.sh), or pass its path" >&2; exit 1; }
portal=${2:-}
for candidate in "$(dirname "$app")/../tests/fakeportal" "$top/build-tests/tests/fakeportal"; do
    [ -n "$portal" ] || { [ -x "$candidate" ] && portal=$candidate; } || true
done
[ -x "$portal" ] || { echo "build the tests first (their fakeportal tells the browser the desktop is dark), or pass its path" >&2; exit 1; }
command -v dbus-daemon >/dev/null || { echo "missing tool: dbus-daemon" >&2; exit 1; }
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

# The second row, 102 pixels down the list below the finger-sized menu bar, holds forest.jpg.
row_y=200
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
kill "$app_pid" 2>/dev/null || true

# A phone's screen, in the desktop's light (no portal: Qt's own palette) and in its dark. A
# screen and a browser of their own each, so nothing of the first run shows in the second.
phone_shots() { # scheme(light|dark)
    local scheme=$1 suffix=
    local run="$work/phone-$scheme"
    mkdir -p "$run"
    [ "$scheme" = light ] || suffix=-dark
    start_x_session "$run" 360x720
    if [ "$scheme" = dark ]; then
        # A bus that starts no service, so only the stand-in answers for the portal.
        printf '%s\n' "<busconfig><type>session</type><listen>unix:dir=$run</listen>" \
            '<auth>EXTERNAL</auth><policy context="default">' \
            '<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>' \
            '<allow own="*"/></policy></busconfig>' >"$run/bus.conf"
        dbus-daemon --config-file="$run/bus.conf" --nofork --print-address=3 3>"$run/bus" &
        track $!
        within 10 test -s "$run/bus" || { echo "no session bus" >&2; exit 1; }
        export DBUS_SESSION_BUS_ADDRESS
        DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$run/bus")
        "$portal" 1 >"$run/portal" &
        track $!
        within 10 grep -q ready "$run/portal" || { echo "the stand-in portal did not start" >&2; exit 1; }
        SNAPDECK_PRIVATE_BUS=1 start_browser "$run" "$pictures" "$app"
    else
        start_browser "$run" "$pictures" "$app"
    fi
    within 15 xdotool search --onlyvisible --name '^Snapdeck$' >/dev/null || { echo "no browser window" >&2; exit 1; }
    sleep 4 # the thumbnails fill in half a second apart
    import -window root "$top/docs/screenshot-phone-list$suffix.png"

    # A finger held on the second row (forest.jpg) for longer than the long press's 0.7 s.
    xdotool mousemove 120 "$row_y" mousedown 1
    sleep 1.2
    xdotool mouseup 1
    sleep 0.3
    import -window root "$top/docs/screenshot-phone-menu$suffix.png"
    # Its Delete, chosen with the keys, asks first; Escape answers No.
    xdotool key Down Down Return
    sleep 0.8
    import -window root "$top/docs/screenshot-phone-question$suffix.png"
    xdotool key Escape
    sleep 0.3
    [ -f "$pictures/forest.jpg" ] || { echo "the question's Escape deleted the photo" >&2; exit 1; }
    kill "$app_pid" 2>/dev/null || true
}
phone_shots light
phone_shots dark
echo "wrote docs/screenshot-{list,image,zoom,menu}.png and docs/screenshot-phone-{list,menu,question}{,-dark}.png"
