// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

// One decode split into bands that the pool's free threads share: work(0) ... work(count - 1)
// run on the calling thread and on any of the worker pool's threads free meanwhile, and this
// returns once every band has run. The caller takes bands as well, so the work ends even when no
// pool thread comes free (the caller may be the pool's last one): nothing waits for a band that
// has not begun. The helpers go in at the photo window's priority, each kept off the core the
// caller is on while it takes bands; work must start no thread (no pool task, no Qt image call that
// hands pieces to Qt's pool), which would keep a helper's narrowed cores.
void runBandsOnPool(int count, const std::function<void(int band)> &work);

// How many bands a decode of rows pixel rows takes: two for each pool thread, so a band left to
// one thread busy elsewhere costs little, and none of fewer than minimumRows rows.
int bandCountFor(int rows, int minimumRows);
