#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# End to end, from an installed tree, in a virtual X server on a session bus of its own: the
# browser opened on a photo, a second launch handing its photo over and ending, and `gio open` (as
# a camera app or a file manager opens a photo) landing in the running browser, the desktop entry
# being the default for image/jpeg.
#   open-e2e.sh BUILD-DIR
# Exit status 77: dbus-run-session or gio is not installed, or the camera folder cannot be hidden.
set -euo pipefail

build=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
app_id=org.snapdeck.Snapdeck

if [ -z "${SNAPDECK_PRIVATE_BUS:-}" ]; then
    for tool in dbus-run-session dbus-update-activation-environment gio gdbus desktop-file-validate; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
    . "$here/camera-folder.sh"
    camera_folder_can_be_hidden || { echo "SKIP: the camera folder cannot be hidden from the program"; exit 77; }
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" \
        || { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
    # The session bus reads its services, and GIO its applications and MIME defaults, from these;
    # the MIME database itself is the system's.
    mkdir -p "$work/config" "$work/home" "$work/cache" "$work/data"
    printf '[Default Applications]\nimage/jpeg=%s.desktop\n' "$app_id" >"$work/config/mimeapps.list"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
        XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/prefix/share:/usr/share"
    status=0
    SNAPDECK_PRIVATE_BUS=1 SNAPDECK_E2E_WORK="$work" dbus-run-session -- bash "$0" "$@" || status=$?
    exit $status
fi

. "$here/xsession.sh"
work=$SNAPDECK_E2E_WORK
app=$work/prefix/bin/snapdeck
trap 'stop_x_session' EXIT
trap 'exit 1' TERM INT HUP

fail() {
    echo "FAIL: $*" >&2
    echo "--- program output:" >&2
    tail -n 40 "$work/app.log" >&2 || true
    exit 1
}
step() { echo "-- $*" >&2; }

screen_png=$work/screen.png
shot() { import -window root "$screen_png"; }
# Whether the middle of a new shot, where the photo is, shows colour r g b.
centre_is() { shot; pixel_is 400 250 "$@"; }
window_named() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
window_gone() { ! window_named "$1"; }
# The processes running the installed program.
browsers() {
    local exe pids=()
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" = "$app" ] && pids+=("$(basename "$(dirname "$exe")")")
    done
    echo "${pids[@]:-}"
}
bus_owner_pid() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.GetConnectionUnixProcessID "$app_id" 2>/dev/null \
        | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}
# Taps the photo window's Exit and waits for the browser at pid $1 ("$2" in the message) to end.
exit_by_menu() {
    shot
    read_menu_bar
    [ "${#entries[@]}" -ge 1 ] || fail "the photo window's menu bar shows no Exit"
    xdotool mousemove "${entries[0]}" "$menu_bar_y" click 1
    within 10 bash -c "! kill -0 $1 2>/dev/null" || fail "$2 still runs after Exit"
}

# GIO takes a desktop entry only when its Exec is found in PATH, as the installed one is.
export PATH="$work/prefix/bin:$PATH"

step "the installed desktop entry takes image/jpeg files, validates, and is the default for them"
entry=$work/prefix/share/applications/$app_id.desktop
desktop-file-validate "$entry" || fail "the installed desktop entry does not validate"
grep -qx 'MimeType=image/jpeg;' "$entry" || fail "the desktop entry takes no image/jpeg files"
grep -qx 'Exec=snapdeck %U' "$entry" || fail "the desktop entry's Exec passes no files"
# The quotes around the type are the locale's own, so only the line's start and end are matched.
default_app=$(gio mime image/jpeg | sed -n 1p)
[[ $default_app == "Default application for "*"image/jpeg"*": $app_id.desktop" ]] \
    || fail "GIO's default for image/jpeg is not the desktop entry: $default_app"

start_x_session "$work" 800x480 || fail "no X session"
mkdir -p "$work/pictures" "$work/elsewhere" "$work/camera"
convert -size 640x480 xc:'#0000ff' "$work/pictures/blue.jpg"
convert -size 640x480 xc:'#00ff00' "$work/pictures/lime.jpg"
convert -size 640x480 xc:'#ff0000' "$work/pictures/red.jpg"
convert -size 640x480 xc:'#ffff00' "$work/elsewhere/other-1.jpg"
convert -size 640x480 xc:'#ff00ff' "$work/elsewhere/other-2.jpg"
printf 'XDG_PICTURES_DIR="%s"\n' "$work/pictures" >"$work/config/user-dirs.dirs"
export QT_QPA_PLATFORM=xcb

step "snapdeck PHOTO shows a window titled with the photo's name"
run_without_camera_folder "$work/camera" "$app" "$work/pictures/lime.jpg" >"$work/app.log" 2>&1 &
app_pid=$!
track $app_pid
within 15 window_named lime.jpg || fail "no window titled lime.jpg"
within 5 centre_is 0 255 0 || fail "the photo window does not show lime.jpg"
within 5 test "$(bus_owner_pid)" = "$app_pid" || fail "the browser does not hold $app_id on the bus"

step "a second snapdeck OTHER (outside the trees) ends within 8 s, and the first shows OTHER"
(cd "$work/elsewhere" && timeout 8 "$app" other-1.jpg) >"$work/second.log" 2>&1 \
    || fail "the second launch did not end within 8 s with status 0: $(cat "$work/second.log")"
within 10 window_named other-1.jpg || fail "the running browser does not show other-1.jpg"
within 5 centre_is 255 255 0 || fail "the photo window does not show other-1.jpg"
window_gone lime.jpg || fail "lime.jpg's window is still open beside it"
[ "$(browsers)" = "$app_pid" ] || fail "browsers running: $(browsers), not only $app_pid"

step "Right there steps to the next photo of OTHER's folder, and Back returns to the list"
xdotool key Right
within 5 window_named other-2.jpg || fail "Right did not step to other-2.jpg"
within 5 centre_is 255 0 255 || fail "the photo window does not show other-2.jpg"
xdotool key Escape
within 5 window_gone other-2.jpg || fail "Escape did not close the photo window"
window_named Snapdeck || fail "the browser's list is gone"

step "gio open THIRD lands in the running browser, with one process"
gio open "$work/pictures/red.jpg" >"$work/gio.log" 2>&1 || fail "gio open failed: $(cat "$work/gio.log")"
within 10 window_named red.jpg || fail "gio open did not show red.jpg in the browser"
within 5 centre_is 255 0 0 || fail "the photo window does not show red.jpg"
[ "$(browsers)" = "$app_pid" ] || fail "browsers running: $(browsers), not only $app_pid"

step "Exit ends it, and nothing is left running"
exit_by_menu "$app_pid" "the browser"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "the browser ended with status $status"
[ -z "$(browsers)" ] || fail "still running after Exit: $(browsers)"
[ -z "$(bus_owner_pid)" ] || fail "$app_id is still held on the bus"

step "with no browser running, gio open has the session bus start one, through the service file"
# What a desktop session tells its bus once the display is up, for the programs it starts.
dbus-update-activation-environment DISPLAY QT_QPA_PLATFORM PATH || fail "the bus took no environment"
gio open "$work/elsewhere/other-2.jpg" >"$work/gio.log" 2>&1 || fail "gio open failed: $(cat "$work/gio.log")"
within 15 window_named other-2.jpg || fail "gio open did not start a browser showing other-2.jpg"
started=$(bus_owner_pid)
[ -n "$started" ] && [ "$(browsers)" = "$started" ] || fail "browsers running: $(browsers), on the bus: $started"
# The bus marks the programs it starts; GIO, had it run the Exec line itself, would have its own.
tr '\0' '\n' <"/proc/$started/environ" | grep -qx 'DBUS_STARTER_BUS_TYPE=session' \
    || fail "the browser was not started by the session bus"
# A browser the bus has just started does its first work (the scan, the first thumbnails) beside
# this decode, so on two busy cores it is given longer.
within 10 centre_is 255 0 255 \
    || fail "the photo window does not show other-2.jpg: the centre is $(pixel 400 250), the windows on top $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ',')"
exit_by_menu "$started" "the browser the bus started"
[ -z "$(browsers)" ] || fail "still running after Exit: $(browsers)"

step "a browser the bus starts while the window manager lags shows its photo over the list"
# Held up until the browser has made its photo window, the window manager maps the list and the
# photo window only after both were asked for, as a busy phone's may: the list's activation, asked
# for when the photo came in, is carried out as the list maps, after the photo window opened.
kill -STOP "$wm_pid"
made=0
gio open "$work/pictures/blue.jpg" >"$work/gio.log" 2>&1 \
    && within 15 xdotool search --name '^blue\.jpg$' >/dev/null 2>&1 && made=1
kill -CONT "$wm_pid"
[ "$made" = 1 ] || fail "gio open did not start a browser making a window for blue.jpg: $(cat "$work/gio.log")"
within 15 window_named blue.jpg || fail "the photo window for blue.jpg did not show"
started=$(bus_owner_pid)
[ -n "$started" ] && [ "$(browsers)" = "$started" ] || fail "browsers running: $(browsers), on the bus: $started"
within 10 centre_is 0 0 255 \
    || fail "the photo window does not show blue.jpg: the centre is $(pixel 400 250), the windows on top $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ',')"
exit_by_menu "$started" "the browser the bus started"
[ -z "$(browsers)" ] || fail "still running after Exit: $(browsers)"

echo "PASS: opening photos from the installed tree"
