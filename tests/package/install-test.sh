#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The package as a new user meets it: builds the .deb the way Debian does, in a clean Debian 12
# root with only build-essential and the Build-Depends (scripts/package.sh, as root), installs it
# with apt into a fresh copy of the clean Debian 12 root (debootstrap minbase, which has none of
# the build's libraries), starts the installed /usr/bin/snapdeck there in a virtual X server on a
# folder of photos and checks the list comes up with its thumbnails, and that the menu entry and
# the software-centre description are where menus and software centres read them.
#   tests/package/install-test.sh [--arch ARCH] [WORK-FOLDER]   (default: build-package/)
# With --arch arm64, the same for the phones' architecture: the package is cross-built, its tests
# run under qemu-user (scripts/package.sh --arch arm64), and it is installed into a clean arm64
# root, where the browser runs under qemu-user too.
# Needs root (debootstrap, chroot, mount) and the Debian mirror apt is configured with (or
# debootstrap's default, where none is). Exit status 77: not root, or (another architecture) a
# kernel without binfmt_misc.
#
# The clean roots are made once and kept as tarballs in the work folder (never in the
# repository); every run unpacks fresh copies of them, so a second run takes a fraction of the
# time. A mounted /proc or /dev in a root made here is unmounted, and checked to be so, before
# that root is removed, on every way out.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
arch=$(dpkg --print-architecture)
native=$arch
work=
while [ $# -gt 0 ]; do
    case "$1" in
    --arch) [ $# -ge 2 ] || { echo "usage: $0 [--arch ARCH] [WORK-FOLDER]" >&2; exit 2; }; arch=$2; shift ;;
    -*) echo "usage: $0 [--arch ARCH] [WORK-FOLDER]" >&2; exit 2 ;;
    *) work=$1 ;;
    esac
    shift
done
work=$(mkdir -p "${work:-$top/build-package}" && cd "${work:-$top/build-package}" && pwd)
# Under emulation the browser takes several times as long to start and to draw.
patience=1
[ "$arch" = "$native" ] || patience=4

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the package install test needs root (debootstrap, chroot and mount)"
    exit 77
fi
. "$top/tests/e2e/xsession.sh"
. "$top/scripts/cleanroot.sh"
suite=$cleanroot_suite
# Nothing here reads or writes the home of whoever runs it.
scratch_home=$(mktemp -d)
export HOME=$scratch_home XDG_CONFIG_HOME=$scratch_home/.config XDG_CACHE_HOME=$scratch_home/.cache

app_pid=
fail() {
    echo "FAIL: $*" >&2
    [ -n "${logs:-}" ] && [ -f "$logs/app.log" ] && { echo "--- program output:" >&2; tail -n 30 "$logs/app.log" >&2; }
    exit 1
}
step() { echo "-- $*" >&2; }

cleanup() {
    local status=0
    [ -n "$app_pid" ] && { kill "$app_pid" 2>/dev/null || true; }
    stop_x_session
    cleanroot_remove_all || status=1
    [ -n "${logs:-}" ] && rm -rf "$logs"
    rm -rf "$scratch_home"
    return $status
}
trap 'set +eu; cleanup || exit 1' EXIT
trap 'exit 1' TERM INT HUP

started=$SECONDS
log=$work/package.log
package_options=()
if [ "$arch" != "$native" ]; then
    log=$work/package-$arch.log
    package_options=(--arch "$arch")
fi
step "build the $arch package in a clean $suite root"
rm -f "$work"/snapdeck_*_"$arch".deb
status=0
bash "$top/scripts/package.sh" "${package_options[@]}" "$work" >"$log" 2>&1 || status=$?
if [ "$status" = 77 ]; then
    tail -n 1 "$log"
    exit 77
fi
[ "$status" = 0 ] || { tail -n 40 "$log" >&2; fail "scripts/package.sh failed (log: $log)"; }
grep -q '^== dpkg-buildpackage.* in a clean' "$log" || fail "the package was not built in a clean root"
debs=("$work"/snapdeck_*_"$arch".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one snapdeck .deb in $work, found: ${debs[*]}"
deb=${debs[0]}
echo "   $(basename "$deb") in $((SECONDS - started)) s" >&2
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$(basename "$deb") is not for $arch"

. "$top/scripts/packages.sh"
bash "$top/scripts/deps.sh" "${INSTALL_TEST_PACKAGES[@]}"

# The root package.sh built in came from this tarball; the package goes into a fresh copy.
cleanroot_base "$work" "$arch" || fail "no clean $suite $arch root"
step "unpack a fresh copy of the clean $arch root"
cleanroot_unpack "$work" "$base_tar" || fail "could not set up a clean root"
step "apt-get install ./$(basename "$deb") (its dependencies from $(cleanroot_mirror_name))"
t=$SECONDS
cp "$deb" "$root/tmp/"
in_root "$root" [ ! -e /usr/bin/snapdeck ] || fail "the clean root already has snapdeck"
in_root "$root" apt-get update -qq >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log" >&2; fail "apt-get update failed"; }
in_root "$root" sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$(basename "$deb")" >>"$work/apt.log" 2>&1 \
    || { tail -n 20 "$work/apt.log" >&2; fail "apt-get install failed (log: $work/apt.log)"; }
echo "   in $((SECONDS - t)) s" >&2
in_root "$root" dpkg-query -W -f='${Status}\n' snapdeck | grep -qx 'install ok installed' || fail "snapdeck is not installed"
in_root "$root" dpkg-query -W -f='${Status}\n' qt6-wayland | grep -qx 'install ok installed' \
    || fail "qt6-wayland, Qt's Wayland platform, was not pulled in"

step "the menu entry, icon and software-centre description are where they are looked for"
app_id=org.snapdeck.Snapdeck
for file in usr/bin/snapdeck usr/share/applications/$app_id.desktop \
    usr/share/metainfo/$app_id.metainfo.xml usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    usr/share/man/man1/snapdeck.1.gz usr/share/dbus-1/services/$app_id.service; do
    in_root "$root" dpkg -S "/$file" >/dev/null 2>&1 || fail "/$file is not in the package"
    [ -f "$root/$file" ] || fail "/$file is not installed"
done
# The program's ELF header names its machine (bytes 18 and 19, little-endian).
machine=$(od -An -tx1 -j18 -N2 "$root/usr/bin/snapdeck" | tr -d ' \n')
case $arch in
amd64) want=3e00 ;;
arm64) want=b700 ;; # AArch64
*) want=$machine ;;
esac
[ "$machine" = "$want" ] || fail "/usr/bin/snapdeck is not an $arch program (ELF machine $machine)"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "installed desktop entry invalid"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null \
    || fail "installed metainfo invalid"
grep -qx "Exec=snapdeck %U" "$root/usr/share/applications/$app_id.desktop" || fail "desktop entry does not start snapdeck"
grep -qx "Exec=/usr/bin/snapdeck" "$root/usr/share/dbus-1/services/$app_id.service" \
    || fail "the D-Bus service does not start /usr/bin/snapdeck"

step "the installed browser starts in the clean root and lists the photos"
logs=$(mktemp -d)
start_x_session "$logs" 800x480 || fail "no X session"
mkdir -p "$root/tmp/session/home" "$root/tmp/session/config" "$root/tmp/session/cache" \
    "$root/tmp/session/pictures"
convert -size 640x480 xc:'#0000ff' "$root/tmp/session/pictures/blue.jpg"
convert -size 640x480 xc:'#00ff00' "$root/tmp/session/pictures/lime.jpg"
convert -size 640x480 xc:'#ff0000' "$root/tmp/session/pictures/red.jpg"
printf 'XDG_PICTURES_DIR="/tmp/session/pictures"\n' >"$root/tmp/session/config/user-dirs.dirs"
# The X server runs outside; the browser reaches it through its abstract socket.
chroot "$root" env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME=/tmp/session/home \
    XDG_CONFIG_HOME=/tmp/session/config XDG_CACHE_HOME=/tmp/session/cache QT_QPA_PLATFORM=xcb \
    /usr/bin/snapdeck >"$logs/app.log" 2>&1 &
app_pid=$!

within $((20 * patience)) xdotool search --onlyvisible --name '^Snapdeck$' >/dev/null 2>&1 || fail "no window titled Snapdeck"
[ "$(readlink "/proc/$app_pid/root")" = "$root" ] || fail "the browser shown is not the one in the clean root"
thumbnails_shown() {
    import -window root "$logs/screen.png" 2>/dev/null || return 1
    # Down the thumbnail column: some pixels close to each of blue, lime and red.
    convert "$logs/screen.png" -crop 1x480+50+0 -depth 8 txt:- \
        | sed -n 's/^0,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' \
        | awk 'function near(v, want) { return v > want - 60 && v < want + 60 }
               near($1, 0) && near($2, 0) && near($3, 255) { blue = 1 }
               near($1, 0) && near($2, 255) && near($3, 0) { lime = 1 }
               near($1, 255) && near($2, 0) && near($3, 0) { red = 1 }
               END { exit !(blue && lime && red) }'
}
within $((15 * patience)) thumbnails_shown || fail "the list does not show the three thumbnails"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=

echo "PASS: the $arch package installs into a clean $suite $arch root and the browser starts there ($((SECONDS - started)) s)"
