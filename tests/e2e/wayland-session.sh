# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Sourced by the tests that run the browser natively on Wayland. Starts a phone shell's
# compositor (phoc) headless on a socket of its own, with input devices that live as long as the
# session, and stops everything it started on exit.
#   start_wayland_session WORKDIR POINTER-CLIENT [WIDTHxHEIGHT]
#       sets XDG_RUNTIME_DIR and WAYLAND_DISPLAY; returns 77 when phoc cannot start at all
#   start_wayland_browser WORKDIR PICTURES APP   sets app_pid
#   pointer COMMAND...    move X Y | press|release|click left|right; waits until phoc has it
#   key KEY...            presses and releases each key (xkb names: Escape, Down, Return)
#   toplevels             the window list: TITLE <tab> APP-ID <tab> STATES, one line a window
#   stop_wayland_session  stops everything started here (also run on exit by the caller's trap)

. "$(dirname "${BASH_SOURCE[0]}")/camera-folder.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

wayland_pids=()
wayland_track() { wayland_pids+=("$1"); }

stop_wayland_session() {
    local pid
    # Closing the pointer's input ends it cleanly; the rest are stopped in reverse order.
    if [ -n "${pointer_pid:-}" ] && [ -n "${POINTER[1]:-}" ]; then
        eval "exec ${POINTER[1]}>&-"
        within 5 eval '! kill -0 "$pointer_pid" 2>/dev/null' || true
    fi
    for ((i = ${#wayland_pids[@]} - 1; i >= 0; i--)); do
        pid=${wayland_pids[i]}
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    wayland_pids=()
}

start_wayland_session() {
    local work=$1 pointer_client=$2 size=${3:-720x1280} tool
    command -v phoc >/dev/null || { echo "phoc is not installed" >&2; return 77; }
    for tool in grim wtype convert "$pointer_client"; do
        command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; return 1; }
    done
    screen_width=${size%x*}
    screen_height=${size#*x}

    # A runtime folder of our own: the socket, and nothing of the user's session, in it. Home,
    # settings and caches of our own too, for the compositor and tools as for the browser.
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
    unset WAYLAND_DISPLAY DISPLAY
    printf '[core]\nxwayland=false\n\n[output:HEADLESS-1]\nmode=%s\nscale=1\n' "$size" \
        >"$work/phoc.ini"
    # phoc keeps its settings in GSettings: in memory here, not in the user's dconf.
    GSETTINGS_BACKEND=memory WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
        phoc -C "$work/phoc.ini" >"$work/phoc.log" 2>&1 &
    wayland_track $!
    local phoc_pid=$!
    phoc_socket() { local s; for s in "$XDG_RUNTIME_DIR"/wayland-*; do [ -S "$s" ] && return 0; done; return 1; }
    if ! within 15 phoc_socket; then
        echo "phoc did not start:" >&2
        tail -n 20 "$work/phoc.log" >&2
        kill "$phoc_pid" 2>/dev/null || true
        return 77
    fi
    local socket
    for socket in "$XDG_RUNTIME_DIR"/wayland-*; do [ -S "$socket" ] && break; done
    export WAYLAND_DISPLAY=${socket##*/}

    # The pointer first: a headless phoc has no seat until an input device asks for one. Both
    # devices then stay for the whole session, so the browser finds a seat with a pointer and a
    # keyboard when it starts, rather than one that gains them as the first event arrives.
    coproc POINTER { exec "$pointer_client" "$screen_width" "$screen_height" 2>"$work/pointer.log"; }
    pointer_pid=$POINTER_PID # bash forgets POINTER_PID once the client has ended
    wayland_track "$pointer_pid"
    pointer_sync || { echo "the virtual pointer did not start:" >&2; cat "$work/pointer.log" >&2; return 1; }
    wtype -s 2000000000 >"$work/wtype.log" 2>&1 &
    wayland_track $!
}

pointer_sync() {
    local reply=
    echo sync >&"${POINTER[1]}" || return 1
    read -r -t 5 reply <&"${POINTER[0]}" || return 1
    [ "$reply" = ok ]
}

pointer() {
    echo "$*" >&"${POINTER[1]}" && pointer_sync
}

key() {
    local k args=()
    for k in "$@"; do args+=(-k "$k"); done
    wtype "${args[@]}"
}

toplevels() { "$toplevels_client"; }

# Starts the browser, in the session's home, with the Pictures folder pointed at $2.
start_wayland_browser() {
    local work=$1 pictures=$2 app=$3
    printf 'XDG_PICTURES_DIR="%s"\n' "$pictures" >"$XDG_CONFIG_HOME/user-dirs.dirs"
    mkdir -p "$work/camera"
    # In a sanitizer build, leak reports need whole stacks: the fast unwinder stops in
    # libwayland-client, short of the frames that tell whose allocation it was. A failed
    # assertion (libwayland-client has some) is reported with its stack too.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0:handle_abort=1" \
        QT_QPA_PLATFORM=wayland DBUS_SESSION_BUS_ADDRESS="$(session_bus_for_test "$work")" \
        run_without_camera_folder "$work/camera" "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    wayland_track $app_pid
}
