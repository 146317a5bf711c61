#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the Debian package from a scratch copy of the tree, so nothing lands in the checkout but
# the results, and checks it with lintian.
#   scripts/package.sh [--host] [OUTPUT-FOLDER]      (default: build-package/)
# As root, the package is built the way Debian builds it: in a clean Debian 12 root (debootstrap
# minbase from the mirror apt is configured with) that has only build-essential and debian/control's
# Build-Depends, as an ordinary user there, so a build dependency missing from debian/control fails
# here as it would on Debian's build daemons. The roots are kept as tarballs in the output folder;
# a new one is made only when debian/control changes.
# Otherwise, or with --host, it is built on this machine, installing what the build needs.
# The .deb, .buildinfo and .changes go to the output folder; lintian's report beside them.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
. "$here/packages.sh"

clean_root=1
[ "$(id -u)" -eq 0 ] || clean_root=0
out=
for arg in "$@"; do
    case "$arg" in
    --host) clean_root=0 ;;
    -*) echo "usage: $0 [--host] [OUTPUT-FOLDER]" >&2; exit 2 ;;
    *) out=$arg ;;
    esac
done
out=$(mkdir -p "${out:-$top/build-package}" && cd "${out:-$top/build-package}" && pwd)
# dpkg-buildpackage's own count of processors ignores the ones this run is confined to.
jobs=$(nproc)

# The files of the tree, tracked or new, without what git ignores (build folders among them),
# into folder $1.
copy_tree() {
    git -C "$top" ls-files -z --cached --others --exclude-standard \
        | (cd "$top" && tar --null --no-recursion -T - -cf -) | tar -xf - -C "$1"
}

if [ "$clean_root" = 1 ]; then
    bash "$here/deps.sh" "${CLEAN_ROOT_PACKAGES[@]}"
    . "$here/cleanroot.sh"
    trap 'set +e; cleanroot_remove_all || exit 1' EXIT
    trap 'exit 1' TERM INT HUP

    cleanroot_build "$out" "$top/debian/control"
    cleanroot_unpack "$out" "$build_tar"
    builder=$(awk -F: '$1 == "builder" { print $3 ":" $4 }' "$root/etc/passwd")
    [ -n "$builder" ] || { echo "no user builder in $build_tar" >&2; exit 1; }
    mkdir "$root/build/snapdeck"
    copy_tree "$root/build/snapdeck"
    chown -R "$builder" "$root/build/snapdeck"

    echo "== dpkg-buildpackage in a clean $cleanroot_suite root, as an ordinary user"
    chroot --userspec="$builder" --groups="${builder#*:}" "$root" \
        env -i PATH=/usr/bin:/bin HOME=/build LANG=C.UTF-8 \
        sh -c "cd /build/snapdeck && dpkg-buildpackage -us -uc -b -j$jobs"
    results=$root/build
else
    bash "$here/deps.sh" "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    scratch=$(mktemp -d)
    trap 'rm -rf --one-file-system "$scratch"' EXIT
    mkdir "$scratch/snapdeck"
    copy_tree "$scratch/snapdeck"

    echo "== dpkg-buildpackage in $scratch/snapdeck"
    (cd "$scratch/snapdeck" && dpkg-buildpackage -us -uc -b "-j$jobs")
    results=$scratch
fi

rm -f "$out"/snapdeck*_*.deb "$out"/snapdeck_*.buildinfo "$out"/snapdeck_*.changes
cp "$results"/snapdeck*_*.deb "$results"/snapdeck_*.buildinfo "$results"/snapdeck_*.changes "$out"/
changes=$(ls "$out"/snapdeck_*.changes)

echo "== lintian --pedantic"
# Errors and warnings fail the build; informational and pedantic notes are shown, each kept
# only with a reason in debian/ (an override with a comment).
lintian --pedantic --display-info --fail-on error,warning "$changes" | tee "$out/lintian.txt"
echo "built: $(ls "$out"/*.deb | tr '\n' ' ')"
