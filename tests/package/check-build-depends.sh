#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Debian package is built from debian/control's Build-Depends, the checkout from
# scripts/packages.sh's BUILD_PACKAGES: a library added to one and not the other builds here
# and breaks the package. Every build package must be a build dependency of the package (or,
# for what the program needs only to run, a dependency), apart from build-essential's own.
#   check-build-depends.sh SOURCE-DIR
set -euo pipefail
top=$1
. "$top/scripts/packages.sh"

# The package names of one field of debian/control (continuation lines included), without
# versions, architecture qualifiers or build profiles.
field() {
    awk -v name="$1" '
        /^[^ \t#]/ { inside = (index($0, name ":") == 1); if (inside) sub("^" name ":", "") }
        /^#/ { next }
        inside { print }' "$top/debian/control" \
        | tr ',|' '\n\n' | sed -e 's/[[(<].*//' -e 's/:.*//' -e 's/[[:space:]]//g' | sed '/^$/d'
}
build_depends=$(field Build-Depends)
depends=$(field Depends)

missing=()
for pkg in "${BUILD_PACKAGES[@]}"; do
    case "$pkg" in make | g++ | gcc | libc6-dev | dpkg-dev) continue ;; esac # build-essential
    grep -qx -- "$pkg" <<<"$build_depends"$'\n'"$depends" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "FAIL: in scripts/packages.sh's BUILD_PACKAGES but not in debian/control: ${missing[*]}" >&2
    exit 1
fi
echo "PASS: debian/control names every build package"
