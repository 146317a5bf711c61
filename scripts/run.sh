#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds Snapdeck (installing what is missing) and starts it; arguments go to the program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(dirname "$here")
. "$here/packages.sh"

bash "$here/deps.sh" "${BUILD_PACKAGES[@]}"
cmake -S "$top" -B "$top/build" -DBUILD_TESTING=OFF
cmake --build "$top/build" --parallel "$(nproc)"
exec "$top/build/src/snapdeck" "$@"
