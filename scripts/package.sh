#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the Debian package from a scratch copy of the tree, so nothing lands in the checkout but
# the results, and checks it with lintian.
#   scripts/package.sh [--host] [--arch ARCH] [OUTPUT-FOLDER]      (default: build-package/)
# As root, the package is built the way Debian builds it: in a clean Debian 12 root (debootstrap
# minbase from the mirror apt is configured with) that has only build-essential and debian/control's
# Build-Depends, as an ordinary user there, so a build dependency missing from debian/control fails
# here as it would on Debian's build daemons. The roots are kept as tarballs in the output folder;
# a new one is made only when debian/control changes.
# Otherwise, or with --host, it is built on this machine, installing what the build needs.
# With --arch arm64 (as root, in a clean root only) it is built for arm64, the phones'
# architecture: cross-built in a clean Debian 12 root of this machine's architecture with Debian's
# cross toolchain and the arm64 Build-Depends, its tests run on arm64 under qemu-user (set up here
# through binfmt_misc; status 77 where the kernel has none).
# The .deb, .buildinfo and .changes go to the output folder; lintian's report beside them.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
. "$here/packages.sh"

usage() { echo "usage: $0 [--host] [--arch ARCH] [OUTPUT-FOLDER]" >&2; exit 2; }
clean_root=1
[ "$(id -u)" -eq 0 ] || clean_root=0
out=
arch=$(dpkg --print-architecture)
native=$arch
while [ $# -gt 0 ]; do
    case "$1" in
    --host) clean_root=0 ;;
    --arch) [ $# -ge 2 ] || usage; arch=$2; shift ;;
    --arch=*) arch=${1#--arch=} ;;
    -*) usage ;;
    *) out=$1 ;;
    esac
    shift
done
if [ "$arch" != "$native" ]; then
    [ "$clean_root" = 1 ] || { echo "$0: --arch $arch builds in a clean root only, as root" >&2; exit 1; }
    CLEAN_ROOT_PACKAGES+=("${CROSS_PACKAGES[@]}")
fi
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

    status=0
    cleanroot_emulation "$arch" || status=$?
    case $status in
    0) ;;
    77) echo "SKIP: this kernel has no binfmt_misc, so it cannot run the $arch tests" >&2; exit 77 ;;
    *) echo "this machine cannot run $arch programs" >&2; exit 1 ;;
    esac
    cleanroot_build "$out" "$top/debian/control" "$arch"
    cleanroot_unpack "$out" "$build_tar"
    builder=$(awk -F: '$1 == "builder" { print $3 ":" $4 }' "$root/etc/passwd")
    [ -n "$builder" ] || { echo "no user builder in $build_tar" >&2; exit 1; }
    mkdir "$root/build/snapdeck"
    copy_tree "$root/build/snapdeck"
    chown -R "$builder" "$root/build/snapdeck"

    cross=
    [ "$arch" = "$native" ] || cross="-a $arch"
    echo "== dpkg-buildpackage${cross:+ $cross} in a clean $cleanroot_suite root, as an ordinary user"
    chroot --userspec="$builder" --groups="${builder#*:}" "$root" \
        env -i PATH=/usr/bin:/bin HOME=/build LANG=C.UTF-8 \
        sh -c "cd /build/snapdeck && dpkg-buildpackage $cross -us -uc -b -j$jobs"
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

# Each architecture's results replace only that architecture's.
rm -f "$out"/snapdeck*_"$arch".deb "$out"/snapdeck_*_"$arch".buildinfo "$out"/snapdeck_*_"$arch".changes
cp "$results"/snapdeck*_"$arch".deb "$results"/snapdeck_*_"$arch".buildinfo \
    "$results"/snapdeck_*_"$arch".changes "$out"/
changes=$(ls "$out"/snapdeck_*_"$arch".changes)

echo "== lintian --pedantic"
# Errors and warnings fail the build; informational and pedantic notes are shown, each kept
# only with a reason in debian/ (an override with a comment).
report=$out/lintian.txt
[ "$arch" = "$native" ] || report=$out/lintian-$arch.txt
lintian --pedantic --display-info --fail-on error,warning "$changes" | tee "$report"
echo "built: $(ls "$out"/snapdeck*_"$arch".deb | tr '\n' ' ')"
