# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the end-to-end scripts. The browser scans the camera folder besides Pictures, and on
# a machine that has one, its photos would come first and push the test's own rows away. The real
# program is run in a mount namespace of its own with an empty folder bound over the camera
# folder: only the program sees the change, nothing outside is touched, and the binding goes with
# the program.
#   camera_folder_can_be_hidden         status 0 when there is nothing to hide or it can be hidden
#   run_without_camera_folder EMPTY CMD...  execs CMD with the camera folder showing EMPTY
#   session_bus_for_test WORKDIR        the session bus address the program is to be given

camera_folder=/home/user/MyDocs/DCIM

# The way into a private mount namespace: as root directly, otherwise as root of a user namespace.
camera_namespace_command() {
    if unshare --mount --propagation private true 2>/dev/null; then
        echo "unshare --mount --propagation private"
    elif unshare --map-root-user --mount --propagation private true 2>/dev/null; then
        echo "unshare --map-root-user --mount --propagation private"
    else
        return 1
    fi
}

camera_folder_can_be_hidden() {
    [ -d "$camera_folder" ] || return 0
    local unshare empty status=0
    unshare=$(camera_namespace_command) || return 1
    empty=$(mktemp -d)
    # shellcheck disable=SC2016 # expanded by the inner shell
    $unshare -- sh -c 'mount --bind "$1" "$2" && [ -z "$(ls -A "$2")" ]' sh "$empty" "$camera_folder" \
        2>/dev/null || status=1
    rmdir "$empty"
    return $status
}

run_without_camera_folder() {
    local empty=$1
    shift
    [ -d "$camera_folder" ] || exec "$@"
    local unshare
    unshare=$(camera_namespace_command) || exit 77
    # unshare and the inner shell each exec the next, so the program keeps the pid started here.
    # shellcheck disable=SC2016 # expanded by the inner shell
    exec $unshare -- sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$empty" \
        "$camera_folder" "$@"
}

# The session bus the browser is to use: the test's own (SNAPDECK_PRIVATE_BUS, from
# dbus-run-session), or none. There is one browser per session bus, so on the desktop's bus a
# browser already running there (the user's, or another test's) would take the launch over.
session_bus_for_test() {
    if [ -n "${SNAPDECK_PRIVATE_BUS:-}" ]; then
        echo "${DBUS_SESSION_BUS_ADDRESS:-}"
    else
        echo "unix:path=$1/no-session-bus"
    fi
}
