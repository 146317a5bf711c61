#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# End to end: the built browser in a real X server (Xvfb) under a handheld-style window manager,
# driven by real input events and judged by what is on the screen and in the window list.
#   browser-e2e.sh PATH-TO-SNAPDECK
set -euo pipefail

app=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/xsession.sh"
if ! camera_folder_can_be_hidden; then
    echo "SKIP: the camera folder $camera_folder exists and cannot be hidden from the program" \
        "(no mount namespace here)"
    exit 77
fi

work=$(mktemp -d)
trap 'stop_x_session; rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- program output:" >&2
    tail -n 40 "$work/app.log" >&2 || true
    import -display "$DISPLAY" -window root "$work/failure.png" 2>/dev/null \
        && cp "$work/failure.png" "${E2E_FAILURE_SHOT:-/tmp/snapdeck-e2e-failure.png}" \
        && echo "screen at failure: ${E2E_FAILURE_SHOT:-/tmp/snapdeck-e2e-failure.png}" >&2
    exit 1
}
step() { echo "-- $*" >&2; }

start_x_session "$work" 800x480 || fail "no X session"

# A Pictures folder of flat colours, so the screen can be read back.
mkdir -p "$work/pictures"
convert -size 640x480 xc:'#0000ff' "$work/pictures/blue.jpg"
convert -size 640x480 xc:'#00ff00' "$work/pictures/lime.jpg"
convert -size 640x480 xc:'#ff0000' "$work/pictures/red.jpg"
start_browser "$work" "$work/pictures" "$app"

screen_png=$work/screen.png
screen_height=480
thumbnail_x=50
shot() { import -window root "$screen_png"; }

window_named() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
visible_count() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
# A popup menu is a visible window of the program's own without a title (xdotool reports the
# program's name for it).
menu_open() {
    local w name found=
    for w in $(xdotool search --onlyvisible --class snapdeck 2>/dev/null); do
        name=$(xdotool getwindowname "$w" 2>/dev/null || true)
        if [ -z "$name" ] || [ "$name" = snapdeck ]; then found=1; fi
    done
    [ -n "$found" ]
}
menu_closed() { ! menu_open; }
thumbnails_in() { shot; [ -n "$(rows_of 0 0 255)" ] && [ -n "$(rows_of 0 255 0)" ] && [ -n "$(rows_of 255 0 0)" ]; }

step "the browser window comes up maximized, titled Snapdeck"
within 15 window_named Snapdeck || fail "no window titled Snapdeck"
main=$(xdotool search --onlyvisible --name '^Snapdeck$' | head -n1)
geometry=$(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 800x480 ] || fail "browser window is $geometry, not maximized to 800x480"

step "the window carries the application's icon"
# Set as soon as the first frame is drawn.
has_icon() {
    xprop -id "$main" _NET_WM_ICON >"$work/icon.txt" 2>&1 || true
    [[ "$(head -c 200 "$work/icon.txt")" == "_NET_WM_ICON(CARDINAL) = "* ]]
}
within 5 has_icon || fail "the browser window has no _NET_WM_ICON ($(head -c 200 "$work/icon.txt"))"

step "thumbnails appear in the rows (blue, lime, red, in name order)"
within 10 thumbnails_in || fail "thumbnails did not all appear"
blue_y=$(row_centre_y 0 0 255)
lime_y=$(row_centre_y 0 255 0)
red_y=$(row_centre_y 255 0 0)
[ "$blue_y" -lt "$lime_y" ] && [ "$lime_y" -lt "$red_y" ] || fail "rows not in name order"

step "a tap on the lime row opens lime.jpg, showing lime at its centre"
xdotool mousemove 300 "$lime_y" click 1
within 10 window_named lime.jpg || fail "no window titled lime.jpg"
centre_is_lime() { shot; pixel_is 400 250 0 255 0; }
within 5 centre_is_lime || fail "centre of the image window is $(pixel 400 250), not lime"

step "Escape closes it and leaves the list"
xdotool key Escape
within 5 bash -c "! xdotool search --onlyvisible --name '^lime.jpg\$' >/dev/null 2>&1" \
    || fail "Escape did not close the image window"
window_named Snapdeck || fail "the browser window went too"

step "a tap on Back in the image window's menu bar closes it"
# Straight after the last tap on this row, within the double-click time: it opens all the same.
xdotool mousemove 300 "$lime_y" click 1
within 10 window_named lime.jpg || fail "no window titled lime.jpg the second time"
image_bar_shown() { shot; read_menu_bar; [ "${#entries[@]}" -ge 2 ]; }
within 5 image_bar_shown || fail "image window's menu bar shows ${#entries[@]} entries, not Exit and Back"
xdotool mousemove "${entries[1]}" "$menu_bar_y" click 1
within 5 bash -c "! xdotool search --onlyvisible --name '^lime.jpg\$' >/dev/null 2>&1" \
    || fail "Back did not close the image window"
window_named Snapdeck || fail "the browser window went too"

step "a mouse drag to the left swipes on to the next photo, red.jpg"
xdotool mousemove 300 "$lime_y" click 1
within 10 window_named lime.jpg || fail "no window titled lime.jpg for the swipe"
within 5 centre_is_lime || fail "centre of the image window is $(pixel 400 250), not lime"
xdotool mousemove 600 250 mousedown 1
for x in 560 500 440 380 320 260 200; do xdotool mousemove "$x" 250; done
xdotool mouseup 1
within 5 window_named red.jpg || fail "the drag did not go on to red.jpg"
centre_is_red() { shot; pixel_is 400 250 255 0 0; }
within 5 centre_is_red || fail "centre after the swipe is $(pixel 400 250), not red"
[ "$(visible_count 'lime.jpg')" -eq 0 ] || fail "a second photo window was opened"

step "Left goes back to lime.jpg, Right on to red.jpg, and Right at the last photo stops"
xdotool key Left
within 5 window_named lime.jpg || fail "Left did not go back to lime.jpg"
within 5 centre_is_lime || fail "centre after Left is $(pixel 400 250), not lime"
xdotool key Right
within 5 window_named red.jpg || fail "Right did not go on to red.jpg"
xdotool key Right
# Keys are taken in turn: Left landing on lime.jpg shows that the Right before it stayed put.
xdotool key Left
within 5 window_named lime.jpg || fail "Right at the last photo left red.jpg"
xdotool key Right
within 5 window_named red.jpg || fail "Right did not go on to red.jpg again"

step "Back lands on red.jpg's row, and Return in the list opens it"
xdotool key Escape
within 5 bash -c "! xdotool search --onlyvisible --name '^red.jpg\$' >/dev/null 2>&1" \
    || fail "Escape did not close the photo window"
xdotool key Return
within 10 window_named red.jpg || fail "Return in the list did not open red.jpg"

step "a double click zooms in, a drag then pans, and a double click fits again"
# Fitted, the 4:3 photo leaves the screen's sides bare; zoomed in, it covers them.
side_is_red() { shot; pixel_is 20 250 255 0 0; }
side_is_bare() { shot; ! pixel_is 20 250 255 0 0; }
within 5 side_is_bare || fail "the fitted photo covers the side at 20,250"
xdotool mousemove 400 250 click --repeat 2 --delay 60 1
within 5 side_is_red || fail "a double click did not zoom in (side is $(pixel 20 250))"
xdotool mousemove 600 250 mousedown 1
for x in 560 500 440 380 320 260 200; do xdotool mousemove "$x" 250; done
xdotool mouseup 1
xdotool mousemove 400 250 click --repeat 2 --delay 60 1
within 5 side_is_bare || fail "a second double click did not fit the photo again"
# Input is taken in turn: once the double click has fitted the photo, the drag was handled too.
window_named red.jpg || fail "a drag while zoomed in left red.jpg"
xdotool key Escape
within 5 bash -c "! xdotool search --onlyvisible --name '^red.jpg\$' >/dev/null 2>&1" \
    || fail "Escape did not close the photo window"

step "a right click on a row shows the menu"
xdotool mousemove 300 "$blue_y" click 3
within 5 menu_open || fail "no menu after a right click"
xdotool key Escape
within 5 menu_closed || fail "menu did not close"

step "a long press on a row shows the menu and opens nothing"
xdotool mousemove 300 "$blue_y" mousedown 1
within 5 menu_open || { xdotool mouseup 1; fail "no menu after a long press"; }
xdotool mouseup 1
xdotool key Escape
within 5 menu_closed || fail "menu did not close"
# A right click's menu comes after whatever the press's release started, such as opening a photo.
xdotool mousemove 300 "$blue_y" click 3
within 5 menu_open || fail "no menu after a right click following the long press"
window_named blue.jpg && fail "the long press also opened the image"
xdotool key Escape
within 5 menu_closed || fail "menu did not close"

step "Delete, then No, keeps file and row"
xdotool mousemove 300 "$lime_y" click 3
within 5 menu_open || fail "no menu"
xdotool key Down Down Return
within 5 bash -c "[ \$(xdotool search --onlyvisible --name '^Snapdeck\$' | wc -l) -ge 2 ]" \
    || fail "no delete question"
xdotool key n
within 5 bash -c "[ \$(xdotool search --onlyvisible --name '^Snapdeck\$' | wc -l) -eq 1 ]" \
    || fail "question still open after No"
[ -f "$work/pictures/lime.jpg" ] || fail "No deleted the file"

step "Delete, then Yes, removes file and row"
xdotool mousemove 300 "$lime_y" click 3
within 5 menu_open || fail "no menu"
# The menu is drawn after any repaint the No caused, so the rows on the screen are current.
shot
[ -n "$(rows_of 0 255 0)" ] || fail "No removed the row"
xdotool key Down Down Return
within 5 bash -c "[ \$(xdotool search --onlyvisible --name '^Snapdeck\$' | wc -l) -ge 2 ]" \
    || fail "no delete question"
xdotool key y
within 5 bash -c "[ ! -e '$work/pictures/lime.jpg' ]" || fail "Yes did not delete lime.jpg"
[ -f "$work/pictures/blue.jpg" ] && [ -f "$work/pictures/red.jpg" ] || fail "another file went too"
lime_row_gone() { shot; [ -z "$(rows_of 0 255 0)" ]; }
within 5 lime_row_gone || fail "the lime row is still shown"
[ -n "$(rows_of 0 0 255)" ] && [ -n "$(rows_of 255 0 0)" ] || fail "another row went too"

step "a photo copied in while the browser runs gets its row and its thumbnail"
convert -size 640x480 xc:'#ffff00' "$work/yellow.jpg"
cp "$work/yellow.jpg" "$work/pictures/yellow.jpg"
yellow_shown() { shot; [ -n "$(rows_of 255 255 0)" ]; }
within 10 yellow_shown || fail "no row with a yellow thumbnail after copying yellow.jpg in"
[ -n "$(rows_of 0 0 255)" ] && [ -n "$(rows_of 255 0 0)" ] || fail "the other rows went"

step "Exit ends the program with status 0"
shot
read_menu_bar
[ "${#entries[@]}" -ge 1 ] || fail "browser menu bar shows no Exit"
xdotool mousemove "${entries[0]}" "$menu_bar_y" click 1
status=0
within 10 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "program still running after Exit"
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "program ended with status $status"

echo "PASS: browser end to end"
