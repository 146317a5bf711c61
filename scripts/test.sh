#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds Snapdeck with its tests (installing what is missing) and runs every test twice: in a
# normal build, then in one with AddressSanitizer and UndefinedBehaviorSanitizer, then runs each
# fuzz target for a short while (SNAPDECK_FUZZ_SECONDS, 60 by default). Then builds the Debian
# package in a clean Debian 12 root and installs it into another (tests/package/install-test.sh).
# Then the same for arm64, the phones' architecture: cross-built, its tests run under qemu-user,
# installed into a clean arm64 root where the browser is started (the emulator is set up here; a
# kernel without binfmt_misc cannot run it, and the stage is skipped, saying so).
#   --quick        skip the sanitizer build
#   --no-fuzz      skip the fuzz pass
#   --no-package   skip the package builds and install tests (both architectures)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
. "$here/packages.sh"

sanitize=1
fuzz=1
package=1
for arg in "$@"; do
    case "$arg" in
    --quick) sanitize=0 ;;
    --no-fuzz) fuzz=0 ;;
    --no-package) package=0 ;;
    *) echo "usage: $0 [--quick] [--no-fuzz] [--no-package]" >&2; exit 2 ;;
    esac
done

bash "$here/deps.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
run_suite() {
    local build=$1
    shift
    cmake -S "$top" -B "$build" -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
    cmake --build "$build" --parallel "$jobs"
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
}

run_suite "$top/build-tests"
if [ "$sanitize" = 1 ]; then
    echo "== again with AddressSanitizer and UndefinedBehaviorSanitizer"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$top/tests/lsan.supp" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_suite "$top/build-sanitize" -DSNAPDECK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
fi
if [ "$fuzz" = 1 ]; then
    echo "== fuzz targets, ${SNAPDECK_FUZZ_SECONDS:-60} s each"
    bash "$top/tests/fuzz/run.sh" "${SNAPDECK_FUZZ_SECONDS:-60}"
fi
if [ "$package" = 1 ]; then
    echo "== the Debian package, built in a clean Debian 12 root and installed into another"
    bash "$top/tests/package/check-mirror.sh"
    status=0
    bash "$top/tests/package/install-test.sh" "$top/build-package" || status=$?
    # 77: not run as root, so nothing could be installed; said so above.
    [ "$status" = 0 ] || [ "$status" = 77 ] || exit "$status"

    echo "== the arm64 package: cross-built, its tests run under qemu-user, installed into an arm64 root"
    if grep -qw binfmt_misc /proc/filesystems; then
        status=0
        bash "$top/tests/package/install-test.sh" --arch arm64 "$top/build-package" || status=$?
        [ "$status" = 0 ] || [ "$status" = 77 ] || exit "$status"
    else
        {
            echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
            echo "!! SKIPPED: the arm64 package. This kernel has no binfmt_misc, so this machine"
            echo "!! cannot run arm64 programs: the arm64 build, its tests and its install test"
            echo "!! did not run."
            echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
        } >&2
    fi
fi
