#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the benchmarks (installing what is missing), runs them all once and writes
# docs/performance.md. Inputs are generated under a work folder and kept for the next run.
#   bench/run.sh [WORKDIR]
# SNAPDECK_BENCH_ONLY=thumbnails, following, photowindow or restmemory runs one part alone and
# prints its rows. The memory at rest is measured beside eog (under Xvfb), the same photo open.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
. "$top/scripts/packages.sh"
bash "$top/scripts/deps.sh" "${BUILD_PACKAGES[@]}" libjpeg-dev findutils eog xvfb dbus procps

work=${1:-${TMPDIR:-/tmp}/snapdeck-bench}
cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSNAPDECK_BENCH=ON
cmake --build "$top/build-bench" --parallel "$(nproc)" --target snapdeck_bench
"$top/build-bench/bench/snapdeck_bench" "$work" "$top/docs/performance.md"
echo "wrote docs/performance.md"
