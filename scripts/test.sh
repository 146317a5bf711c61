#!/usr/bin/env bash
# Builds Snapdeck with its tests (installing what is missing) and runs every test twice: in a
# normal build, then in one with AddressSanitizer and UndefinedBehaviorSanitizer.
#   --quick   skip the sanitizer build
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
. "$here/packages.sh"

sanitize=1
for arg in "$@"; do
    case "$arg" in
    --quick) sanitize=0 ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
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
