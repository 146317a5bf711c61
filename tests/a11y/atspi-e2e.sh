#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The browser as a screen reader meets it: in a virtual X server, on a private session bus with
# its own accessibility bus, read and driven through AT-SPI (atspi-check.py).
#   atspi-e2e.sh PATH-TO-SNAPDECK
# Exit status 77: AT-SPI's tools are not installed, so nothing was tested.
set -euo pipefail

app=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    [ -x "$(command -v "$tool")" ] || { echo "SKIP: $tool is not installed"; exit 77; }
done
# Debian's own Python, where python3-pyatspi is installed (not one that may come first in PATH).
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

# Everything below on a session bus of its own, which ends with it.
if [ -z "${SNAPDECK_PRIVATE_BUS:-}" ]; then
    SNAPDECK_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

. "$here/../e2e/xsession.sh"
work=$(mktemp -d)
trap 'stop_x_session; rm -rf "$work"' EXIT
trap 'exit 1' TERM INT HUP
camera_folder_can_be_hidden || { echo "SKIP: the camera folder cannot be hidden from the program"; exit 77; }

start_x_session "$work" 480x800 || { echo "FAIL: no X session" >&2; exit 1; }
mkdir -p "$work/pictures"
convert -size 64x48 xc:'#0000ff' "$work/pictures/blue.jpg"
convert -size 64x48 xc:'#00ff00' "$work/pictures/lime.jpg"
convert -size 64x48 xc:'#ff0000' "$work/pictures/red.jpg"
# Settings in memory, not in a dconf of the user's; Qt's bridge on without a desktop asking for it.
export GSETTINGS_BACKEND=memory QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
# The accessibility bus and its registry are started on demand by the session bus; on a loaded
# machine (packages being installed beside the tests) that has taken seconds. Wait for both to
# answer, for a bounded time, so a bus that never came is said as such rather than as a reader
# that saw nothing.
a11y_address=
a11y_bus_up() {
    a11y_address=$(dbus-send --session --print-reply=literal --reply-timeout=5000 \
        --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ') || return 1
    [ -n "$a11y_address" ] || return 1
    dbus-send --bus="$a11y_address" --print-reply --reply-timeout=5000 \
        --dest=org.a11y.atspi.Registry /org/a11y/atspi/accessible/root \
        org.freedesktop.DBus.Properties.Get string:org.a11y.atspi.Accessible string:ChildCount \
        >/dev/null 2>&1
}
if ! within 60 a11y_bus_up; then
    echo "FAIL: the accessibility bus was not up within 60 s" \
        "(its address: '${a11y_address:-none given}'; the registry did not answer on it)" >&2
    exit 1
fi
# The reader listens before the browser starts (atspi-check.py says why).
mkdir "$work/handshake"
HOME="$work/home" "$python" "$here/atspi-check.py" "$work/handshake" lime.jpg red.jpg &
check_pid=$!
track $check_pid
within 30 test -e "$work/handshake/ready" || { echo "FAIL: the reader did not start" >&2; exit 1; }
start_browser "$work" "$work/pictures" "$app"
echo "$app_pid" >"$work/handshake/pid.new" && mv "$work/handshake/pid.new" "$work/handshake/pid"

status=0
wait "$check_pid" || status=$?
if [ "$status" != 0 ]; then
    echo "--- program output:" >&2
    tail -n 40 "$work/app.log" >&2
    exit 1
fi
within 10 eval '! kill -0 "$app_pid" 2>/dev/null' || { echo "FAIL: still running after Exit" >&2; exit 1; }
status=0
wait "$app_pid" || status=$?
[ "$status" = 0 ] || { echo "FAIL: the program ended with status $status" >&2; exit 1; }
echo "PASS: browser through AT-SPI"
