# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the scripts that run the browser in a real X server. Starts Xvfb on a free display
# of its own and a handheld-style window manager (one full-screen window at a time), and stops
# everything started through it on exit.
#   start_x_session WORKDIR [WIDTHxHEIGHT]   sets DISPLAY, and wm_pid to the window manager's pid
#   track PID                                stop PID on exit as well

. "$(dirname "${BASH_SOURCE[0]}")/camera-folder.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

xsession_pids=()
track() { xsession_pids+=("$1"); }
stop_x_session() {
    local pid
    # A window manager a test held up would not take the signal to end.
    [ -z "${wm_pid:-}" ] || kill -CONT "$wm_pid" 2>/dev/null || true
    for pid in "${xsession_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}

start_x_session() {
    local work=$1 size=${2:-800x480} tool
    for tool in Xvfb matchbox-window-manager xdotool import convert xdpyinfo; do
        command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; return 1; }
    done
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    track $!
    within 10 test -s "$work/display" || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    within 10 xdpyinfo >/dev/null 2>&1 || { echo "X server $DISPLAY not answering" >&2; return 1; }
    matchbox-window-manager -use_titlebar no >"$work/wm.log" 2>&1 &
    wm_pid=$!
    track $wm_pid
}

# Starts the browser with the Pictures folder pointed at $2 and a home of its own under $1.
start_browser() {
    local work=$1 pictures=$2 app=$3
    mkdir -p "$work/config" "$work/home" "$work/cache" "$work/camera"
    printf 'XDG_PICTURES_DIR="%s"\n' "$pictures" >"$work/config/user-dirs.dirs"
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=xcb \
        DBUS_SESSION_BUS_ADDRESS="$(session_bus_for_test "$work")" \
        run_without_camera_folder "$work/camera" "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    track $app_pid
}
