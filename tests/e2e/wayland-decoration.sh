#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Who draws the windows' title bars, decided from what the compositor says: under a phone shell's
# compositor that decorates windows itself (phoc, answering xdg-decoration's server-side mode), Qt
# draws none around the main window or a dialog; under a compositor that leaves decoration to the
# client (Weston here, as GNOME's mutter: neither offers xdg-decoration), Qt keeps its own title
# bar, so the window can still be moved and closed; with no Wayland compositor, nothing is decided.
#   wayland-decoration.sh PATH-TO-DECORATION-CHECK PATH-TO-POINTER-CLIENT
# Exit status 77: neither compositor can start here, so nothing was tested. A compositor that
# started and a check that then failed, crashed or reported a leak is a failure (exit status 1).
set -euo pipefail

check=$1
pointer_client=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wayland-session.sh"

# In a sanitizer build, leak reports need whole stacks: the fast unwinder stops in
# libwayland-client, short of the frames that tell whether Qt's or our allocation it was. A failed
# assertion (libwayland-client has some) is reported with its stack too.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0:handle_abort=1"

work=$(mktemp -d)
weston_pid=
trap 'set +eu; [ -n "$weston_pid" ] && kill "$weston_pid" && wait "$weston_pid"; stop_wayland_session; rm -rf "$work"' EXIT
trap 'exit 1' TERM INT HUP

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Whether a compositor came up: only when none did was nothing tested.
started=0

# Runs the check at Qt scale $1 and compares "answer", the window's and the dialog's frame tops.
#   expect SCALE ANSWER FRAME   FRAME: zero or some
expect() {
    local scale=$1 answer=$2 frame=$3 out
    if ! out=$(QT_QPA_PLATFORM=wayland QT_SCALE_FACTOR=$scale timeout 60 "$check" 2>"$work/check.log"); then
        fail "the check did not finish under $compositor at scale $scale, having printed '$(echo $out)':"
        tail -n 40 "$work/check.log" >&2
        return
    fi
    echo "$compositor, scale $scale: $(echo $out)" >&2
    grep -qx "answer $answer" <<<"$out" || fail "$compositor answered '$(sed -n 's/^answer //p' <<<"$out")', not $answer"
    local name top
    for name in window dialog; do
        top=$(awk -v n="$name" '$1 == n { print $2 }' <<<"$out")
        case $frame in
        zero) [ "$top" = 0 ] || fail "under $compositor at scale $scale Qt draws a title bar of $top px over the $name" ;;
        some) [ -n "$top" ] && [ "$top" -gt 0 ] || fail "under $compositor at scale $scale the $name has no title bar of Qt's own" ;;
        esac
    done
}

compositor=phoc
mkdir "$work/phoc"
status=0
start_wayland_session "$work/phoc" "$pointer_client" 720x1280 2>"$work/phoc-session.log" || status=$?

if [ "$status" = 0 ]; then
    started=1
    expect 1 ServerSide zero
    expect 2 ServerSide zero
    # The user's own choice stands: asked to, Qt decorates even here.
    QT_WAYLAND_DISABLE_WINDOWDECORATION=0 expect 1 ServerSide some
    stop_wayland_session
elif [ "$status" = 77 ]; then
    echo "note: phoc cannot start here: $(tail -n 3 "$work/phoc-session.log")" >&2
else
    # phoc is there, but its session (the tools, the input devices) did not come up.
    fail "the phoc session did not come up: $(tail -n 5 "$work/phoc-session.log")"
    stop_wayland_session
fi

compositor=weston
if command -v weston >/dev/null; then
    export XDG_RUNTIME_DIR="$work/weston-runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    weston --backend=headless-backend.so --socket=wayland-weston --width=720 --height=1280 \
        --no-config >"$work/weston.log" 2>&1 &
    weston_pid=$!
    export WAYLAND_DISPLAY=wayland-weston
    if within 15 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"; then
        started=1
        expect 1 NotOffered some
        expect 2 NotOffered some
    else
        echo "note: weston cannot start here: $(tail -n 3 "$work/weston.log")" >&2
    fi
else
    echo "note: weston is not installed" >&2
fi

compositor="no compositor"
export XDG_RUNTIME_DIR="$work/empty-runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
if out=$(WAYLAND_DISPLAY=wayland-none QT_QPA_PLATFORM=offscreen timeout 20 "$check" 2>"$work/check.log"); then
    grep -qx "answer Unknown" <<<"$out" || fail "with no compositor the answer is '$out'"
else
    fail "the check did not finish without a compositor:"
    tail -n 40 "$work/check.log" >&2
fi

[ "$failures" = 0 ] || exit 1
if [ "$started" = 0 ]; then
    echo "SKIP: no Wayland compositor could start here"
    exit 77
fi
echo "PASS: window decoration follows the compositor's answer"
