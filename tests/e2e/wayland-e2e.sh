#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# End to end, natively on Wayland: the built browser under a phone shell's compositor (phoc,
# headless, a phone's 720x1280 output), driven through the compositor's own input protocols and
# judged by screenshots (grim) and the compositor's window list.
#   wayland-e2e.sh PATH-TO-SNAPDECK PATH-TO-POINTER-CLIENT PATH-TO-TOPLEVELS-CLIENT [QT-SCALE]
# Exit status 77: the compositor cannot start on this machine, so nothing was tested.
set -euo pipefail

app=$1
pointer_client=$2
toplevels_client=$3
scale=${4:-1}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wayland-session.sh"
if ! camera_folder_can_be_hidden; then
    echo "SKIP: the camera folder $camera_folder exists and cannot be hidden from the program" \
        "(no mount namespace here)"
    exit 77
fi

work=$(mktemp -d)
# Everything started is stopped on every way out: a failed check, an error, or CTest's timeout.
trap 'set +eu; stop_wayland_session; rm -rf "$work"' EXIT
trap 'exit 1' TERM INT HUP

fail() {
    echo "FAIL: $*" >&2
    echo "--- window list:" >&2
    toplevels >&2 || true
    echo "--- program output:" >&2
    tail -n 40 "$work/app.log" >&2 || true
    local keep=${E2E_FAILURE_SHOT:-/tmp/snapdeck-wayland-e2e-failure.png}
    grim "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "$keep" \
        && echo "screen at failure: $keep" >&2
    exit 1
}
step() { echo "-- $*" >&2; }

status=0
start_wayland_session "$work" "$pointer_client" 720x1280 || status=$?
if [ "$status" = 77 ]; then
    echo "SKIP: the Wayland compositor phoc cannot start here, so the browser was not tested on Wayland"
    exit 77
fi
[ "$status" = 0 ] || fail "no Wayland session"
export QT_SCALE_FACTOR=$scale
s=$scale # lengths the browser draws grow with its scale

# A Pictures folder of flat colours, so the screen can be read back.
mkdir -p "$work/pictures"
convert -size 640x480 xc:'#0000ff' "$work/pictures/blue.jpg"
convert -size 640x480 xc:'#00ff00' "$work/pictures/lime.jpg"
convert -size 640x480 xc:'#ff0000' "$work/pictures/red.jpg"
start_wayland_browser "$work" "$work/pictures" "$app"

screen_png=$work/screen.png
thumbnail_x=$((50 * s))
shot() { grim "$screen_png"; }

# Whether the last shot begins with the menu bar: the first dark pixels from the top, across the
# whole width (the frame at the edges left out), are its entries' text near the left edge (Exit,
# and Back beside it), within the top half of a finger-sized (56 px) bar, as a phone's screen has
# it. A title bar above it would show its title and buttons first.
menu_bar_on_top() {
    local across left
    across=$(first_dark_row "$((screen_width - 8))x$((120 * s))+4+0")
    left=$(first_dark_row "$((120 * s))x$((120 * s))+4+0")
    [ -n "$left" ] && [ "$across" = "$left" ] && [ "$left" -le $((28 * s)) ]
}
no_title_bar() { shot; menu_bar_on_top; }

# One window of the list with this title: "app-id states".
window_line() { toplevels | awk -F '\t' -v t="$1" '$1 == t { print $2, $3 }'; }
window_count() { toplevels | awk -F '\t' -v t="$1" '$1 == t { n++ } END { print n + 0 }'; }
window_named() { [ "$(window_count "$1")" -ge 1 ]; }
window_gone() { [ "$(window_count "$1")" -eq 0 ]; }

# A popup menu opens at the finger, down and to the right; its entries are dark text where the
# row under it has none (the file name is further left).
menu_box() { echo "$((90 * s))x$((40 * s))+$(($1 + 20 * s))+$(($2 + 2))"; }
menu_open_at() { shot; [ "$(dark_pixels "$(menu_box "$1" "$2")")" -ge 20 ]; }
menu_closed_at() { shot; [ "$(dark_pixels "$(menu_box "$1" "$2")")" -eq 0 ]; }
thumbnails_in() { shot; [ -n "$(rows_of 0 0 255)" ] && [ -n "$(rows_of 0 255 0)" ] && [ -n "$(rows_of 255 0 0)" ]; }

tap() { pointer move "$1" "$2" && pointer click left; }

step "the browser window comes up maximized, titled Snapdeck"
within 15 window_named Snapdeck || fail "no window titled Snapdeck"
read -r app_id states < <(window_line Snapdeck)
# Shells look up the window's icon and name by its app id: it must be the desktop entry's.
[ "$app_id" = org.snapdeck.Snapdeck ] || fail "the browser's app id is '$app_id'"
[[ ",$states," == *,maximized,* ]] || fail "browser window is not maximized ($states)"

step "no title bar: the top of the window is its menu bar"
within 5 no_title_bar || fail "a band above the menu bar: dark pixels from row $(first_dark_row "$((screen_width - 8))x$((120 * s))+4+0")"

step "thumbnails appear in the rows (blue, lime, red, in name order)"
within 10 thumbnails_in || fail "thumbnails did not all appear"
blue_y=$(row_centre_y 0 0 255)
lime_y=$(row_centre_y 0 255 0)
red_y=$(row_centre_y 255 0 0)
[ "$blue_y" -lt "$lime_y" ] && [ "$lime_y" -lt "$red_y" ] || fail "rows not in name order"
# Maximized on a 720x1280 phone: the list reaches the screen's far corner.
pixel_is $((screen_width - 12)) $((screen_height - 12)) 255 255 255 \
    || fail "far corner of the screen is $(pixel $((screen_width - 12)) $((screen_height - 12))), not the list"
row_x=300

step "a tap on the lime row opens lime.jpg, showing lime at its centre"
tap $row_x "$lime_y" || fail "pointer lost"
within 10 window_named lime.jpg || fail "no window titled lime.jpg"
centre_is_lime() { shot; pixel_is $((screen_width / 2)) $((screen_height / 2)) 0 255 0; }
within 5 centre_is_lime || fail "centre of the screen is $(pixel $((screen_width / 2)) $((screen_height / 2))), not lime"
menu_bar_on_top || fail "a band above the photo window's menu bar: dark pixels from row $(first_dark_row "$((screen_width - 8))x$((120 * s))+4+0")"

step "Escape closes it and leaves the list"
key Escape
within 5 window_gone lime.jpg || fail "Escape did not close the image window"
window_named Snapdeck || fail "the browser window went too"
within 5 thumbnails_in || fail "the list is not back on the screen"

step "a tap on Back in the image window's menu bar closes it"
sleep 0.5 # two taps on one spot within the double-click time would be a double click
tap $row_x "$lime_y" || fail "pointer lost"
within 10 window_named lime.jpg || fail "no window titled lime.jpg the second time"
image_bar_shown() { shot; read_menu_bar; [ "${#entries[@]}" -ge 2 ]; }
within 5 image_bar_shown || fail "image window's menu bar shows ${#entries[@]} entries, not Exit and Back"
tap "${entries[1]}" "$menu_bar_y" || fail "pointer lost"
within 5 window_gone lime.jpg || fail "Back did not close the image window"
window_named Snapdeck || fail "the browser window went too"

step "a right click on a row shows the menu, Escape closes it"
pointer move $row_x "$blue_y" && pointer click right || fail "pointer lost"
within 5 menu_open_at $row_x "$blue_y" || fail "no menu after a right click"
key Escape
within 5 menu_closed_at $row_x "$blue_y" || fail "menu did not close"

step "a long press on a row shows the menu and opens nothing"
sleep 0.5
pointer move $row_x "$red_y" && pointer press left || fail "pointer lost"
within 5 menu_open_at $row_x "$red_y" || { pointer release left; fail "no menu after a long press"; }
pointer release left
key Escape
within 5 menu_closed_at $row_x "$red_y" || fail "menu did not close"
# A right click's menu comes after whatever the press's release started, such as opening a photo.
pointer move $row_x "$red_y" && pointer click right || fail "pointer lost"
within 5 menu_open_at $row_x "$red_y" || fail "no menu after a right click following the long press"
window_named red.jpg && fail "the long press also opened the image"
key Escape
within 5 menu_closed_at $row_x "$red_y" || fail "menu did not close"
[ "$(window_count Snapdeck)" -eq 1 ] || fail "windows left open: $(toplevels | cut -f1 | tr '\n' ' ')"

step "Delete, then No, keeps file and row"
pointer move $row_x "$lime_y" && pointer click right || fail "pointer lost"
within 5 menu_open_at $row_x "$lime_y" || fail "no menu"
key Down Down Return
question_open() { [ "$(window_count Snapdeck)" -ge 2 ]; }
within 5 question_open || fail "no delete question"
key n
within 5 eval '[ "$(window_count Snapdeck)" -eq 1 ]' || fail "question still open after No"
[ -f "$work/pictures/lime.jpg" ] || fail "No deleted the file"
within 5 thumbnails_in || fail "No removed a row"

step "Delete, then Yes, removes file and row"
pointer move $row_x "$lime_y" && pointer click right || fail "pointer lost"
within 5 menu_open_at $row_x "$lime_y" || fail "no menu"
key Down Down Return
within 5 question_open || fail "no delete question"
key y
within 5 eval '[ ! -e "$work/pictures/lime.jpg" ]' || fail "Yes did not delete lime.jpg"
[ -f "$work/pictures/blue.jpg" ] && [ -f "$work/pictures/red.jpg" ] || fail "another file went too"
lime_row_gone() { shot; [ -z "$(rows_of 0 255 0)" ] && [ -n "$(rows_of 0 0 255)" ] && [ -n "$(rows_of 255 0 0)" ]; }
within 5 lime_row_gone || fail "the lime row is still shown, or another row went too"

step "Exit ends the program with status 0"
shot
read_menu_bar
[ "${#entries[@]}" -ge 1 ] || fail "browser menu bar shows no Exit"
tap "${entries[0]}" "$menu_bar_y" || fail "pointer lost"
within 10 eval '! kill -0 "$app_pid" 2>/dev/null' || fail "program still running after Exit"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "program ended with status $status"
within 5 window_gone Snapdeck || fail "the browser's window is still listed"

echo "PASS: browser end to end on Wayland (Qt scale $scale)"
