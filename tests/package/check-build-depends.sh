#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Debian package is built from debian/control's Build-Depends, the checkout from
# scripts/packages.sh's lists: a library added to one and not the other builds in one place and
# breaks in the other. So, both ways:
# - every build package must be a build dependency of the package (or, for what the program needs
#   only to run, a dependency), apart from build-essential's own;
# - every package dpkg-buildpackage asks for must be among what scripts/package.sh installs for a
#   build on the machine (BUILD_PACKAGES and PACKAGE_PACKAGES). That is what dpkg-checkbuilddeps
#   checks (Build-Depends, -Arch and -Indep with no build profile on, and the ones dpkg adds of
#   itself, build-essential on Debian), and fakeroot unless Rules-Requires-Root is "no". dpkg's
#   own parser reads them, so this sees what the build will.
#   check-build-depends.sh SOURCE-DIR
set -euo pipefail
top=$1
. "$top/scripts/packages.sh"

if ! perl -MDpkg::Deps -e 1 2>/dev/null; then
    echo "FAIL: reading debian/control needs dpkg's Perl modules (libdpkg-perl, in TEST_PACKAGES)" >&2
    exit 1
fi

# One line per dependency, its alternatives joined by "|": names only, for this architecture.
# shellcheck disable=SC2016 # Perl's variables
required=$(perl -MDpkg::Control::Info -MDpkg::Deps -MDpkg::Arch=get_host_arch \
    -MDpkg::Vendor=run_vendor_hook -e '
    my $source = Dpkg::Control::Info->new($ARGV[0])->get_source();
    my @fields = (run_vendor_hook("builtin-build-depends"),
                  map { $source->{$_} } qw(Build-Depends Build-Depends-Arch Build-Depends-Indep));
    my $deps = deps_parse(join(", ", grep { defined && /\S/ } @fields), reduce_restrictions => 1,
                          build_dep => 1, build_profiles => [], host_arch => get_host_arch())
        or die "cannot parse the build dependencies of $ARGV[0]\n";
    for my $dep ($deps->get_deps()) {
        print join("|", map { $_->{package} } $dep->isa("Dpkg::Deps::OR") ? $dep->get_deps() : $dep), "\n";
    }
    print "fakeroot\n" if ($source->{"Rules-Requires-Root"} // "binary-targets") ne "no";
    ' "$top/debian/control")
# shellcheck disable=SC2016
depends=$(perl -MDpkg::Control::Info -MDpkg::Deps -e '
    my $control = Dpkg::Control::Info->new($ARGV[0]);
    for my $package ($control->get_packages()) {
        # Substitution variables are filled in by the build; the rest are packages.
        (my $line = $package->{Depends} // "") =~ s/\$\{[^}]*\}//g;
        my $deps = deps_parse($line, union => 1) or next;
        print "$_->{package}\n" for grep { $_->isa("Dpkg::Deps::Simple") } $deps->get_deps();
    }' "$top/debian/control")
[ -n "$required" ] || { echo "FAIL: no build dependencies read from debian/control" >&2; exit 1; }

# The virtual packages debian/control names, by the package that provides them.
provider() {
    case $1 in
    debhelper-compat) echo debhelper ;;
    *) echo "$1" ;;
    esac
}

named=$(tr '|' '\n' <<<"$required" | while read -r pkg; do provider "$pkg"; done)$'\n'$depends
status=0
missing=()
for pkg in "${BUILD_PACKAGES[@]}"; do
    case "$pkg" in make | g++ | gcc | libc6-dev | dpkg-dev) continue ;; esac # build-essential
    grep -qx -- "$pkg" <<<"$named" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "FAIL: in scripts/packages.sh's BUILD_PACKAGES but not in debian/control: ${missing[*]}" >&2
    status=1
fi

installed=$(printf '%s\n' "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}")
missing=()
while read -r dep; do
    found=0
    IFS='|' read -r -a alternatives <<<"$dep"
    for alternative in "${alternatives[@]}"; do
        grep -qx -- "$(provider "$alternative")" <<<"$installed" && found=1
    done
    [ "$found" = 1 ] || missing+=("$dep")
done <<<"$required"
if [ ${#missing[@]} -gt 0 ]; then
    echo "FAIL: dpkg-buildpackage needs, and scripts/packages.sh's BUILD_PACKAGES and PACKAGE_PACKAGES do not install: ${missing[*]}" >&2
    status=1
fi

[ "$status" = 0 ] && echo "PASS: debian/control names every build package, and the package build installs all it needs ($(tr '\n' ' ' <<<"$required"))"
exit $status
