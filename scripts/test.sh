#!/usr/bin/env bash
# Builds Snapdeck with its tests (installing what is missing) and runs every test.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
. "$here/packages.sh"

bash "$here/deps.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

build="$top/build-tests"
cmake -S "$top" -B "$build" -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
