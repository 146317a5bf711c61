#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The clean roots come from the mirror apt is configured with: scripts/cleanroot.sh's choice,
# read from sources files written here (apt pointed at them through APT_CONFIG), in both of
# apt's formats.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
command -v apt-config >/dev/null || { echo "FAIL: no apt-config: apt reads its sources with it" >&2; exit 1; }
. "$top/scripts/cleanroot.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keyring=$work/archive.gpg
: >"$keyring"
failures=0

# Writes the sources given as FILE=TEXT pairs, then checks the choice is "MIRROR KEYRING".
expect() {
    local want=$1 name=$2 pair
    shift 2
    rm -rf "${work:?}/etc"
    mkdir -p "$work/etc/sources.list.d"
    for pair in "$@"; do printf '%s\n' "${pair#*=}" >"$work/etc/${pair%%=*}"; done
    printf 'Dir::Etc::sourcelist "%s";\nDir::Etc::sourceparts "%s";\n' \
        "$work/etc/sources.list" "$work/etc/sources.list.d" >"$work/apt.conf"
    APT_CONFIG=$work/apt.conf cleanroot_find_mirror
    local got="$cleanroot_mirror $cleanroot_keyring"
    if [ "$got" = "$want" ]; then
        echo "ok: $name"
    else
        echo "FAIL: $name: chose '$got', expected '$want'" >&2
        failures=$((failures + 1))
    fi
}

expect "http://mirror.example/debian $keyring" "deb822: the release, not security first in the file" \
    "sources.list.d/debian.sources=Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: $keyring

Types: deb
# a comment between fields
URIs: http://mirror.example/debian/
Suites: bookworm-updates bookworm
Components: main contrib
Signed-By: $keyring"

expect "https://other.example/debian " "one-line format, read before the parts; a missing keyring is none" \
    "sources.list=deb [arch=amd64 signed-by=$work/missing.gpg] https://other.example/debian bookworm main # note" \
    "sources.list.d/debian.sources=Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main"

expect "file:/srv/debian " "skips deb-src, disabled, non-main, unreadable schemes and keys written inline" \
    "sources.list.d/a.sources=Types: deb-src
URIs: http://src.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://off.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb
URIs: mirror+file:/etc/apt/mirrors.txt cdrom:/media
Suites: bookworm
Components: main

Types: deb
URIs: http://contrib.example/debian
Suites: bookworm
Components: contrib" \
    "sources.list.d/b.sources=Types: deb
URIs: file:/srv/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPaaaa
 -----END PGP PUBLIC KEY BLOCK-----" \
    "sources.list.d/c.list.disabled=deb http://ignored.example/debian bookworm main"

expect "http://mirror.example/debian " "a later Debian release's mirror, failing one of Debian 12" \
    "sources.list.d/debian.sources=Types: deb
URIs: http://mirror.example/debian
Suites: trixie trixie-updates
Components: main"

expect " " "none of Debian: debootstrap's default" \
    "sources.list=deb http://archive.example/ubuntu jammy main
deb http://mirror.example/debian bookworm-backports main"

expect " " "no sources at all: debootstrap's default"

if [ "$failures" -gt 0 ]; then
    echo "FAIL: $failures wrong choices of mirror" >&2
    exit 1
fi
echo "PASS: the clean roots' mirror is the one apt is configured with"
