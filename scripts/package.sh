#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the Debian package (installing what the build needs) from a scratch copy of the tree,
# so nothing lands in the checkout but the results, and checks it with lintian.
#   scripts/package.sh [OUTPUT-FOLDER]      (default: build-package/)
# The .deb, .buildinfo and .changes go to the output folder; lintian's report beside them.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
. "$here/packages.sh"
out=${1:-$top/build-package}

bash "$here/deps.sh" "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

scratch=$(mktemp -d)
trap 'rm -rf --one-file-system "$scratch"' EXIT
src="$scratch/snapdeck"
mkdir "$src"
# The files of the tree, tracked or new, without what git ignores (build folders among them).
git -C "$top" ls-files -z --cached --others --exclude-standard \
    | (cd "$top" && tar --null --no-recursion -T - -cf -) | tar -xf - -C "$src"

echo "== dpkg-buildpackage in $src"
(cd "$src" && dpkg-buildpackage -us -uc -b -jauto)

mkdir -p "$out"
rm -f "$out"/snapdeck*_*.deb "$out"/snapdeck_*.buildinfo "$out"/snapdeck_*.changes
cp "$scratch"/snapdeck*_*.deb "$scratch"/snapdeck_*.buildinfo "$scratch"/snapdeck_*.changes "$out"/
changes=$(ls "$out"/snapdeck_*.changes)

echo "== lintian --pedantic"
# Errors and warnings fail the build; informational and pedantic notes are shown, each kept
# only with a reason in debian/ (an override with a comment).
lintian --pedantic --display-info --fail-on error,warning "$changes" | tee "$out/lintian.txt"
echo "built: $(ls "$out"/*.deb | tr '\n' ' ')"
