// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/parallelbands.h"

#include "decode/workerpool.h"

#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct Bands
{
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
    int next = 0; // the first band no thread has taken
    int done = 0;
    // Only called for a band taken while the caller waits, so it never outlives the call.
    const std::function<void(int)> *work = nullptr;
};

// Takes bands until none is left; a helper that starts after the last was taken does nothing.
void takeBands(Bands &bands)
{
    for (;;) {
        int band;
        {
            const std::lock_guard<std::mutex> guard(bands.mutex);
            if (bands.next >= bands.count)
                return;
            band = bands.next++;
        }
        (*bands.work)(band);
        const std::lock_guard<std::mutex> guard(bands.mutex);
        if (++bands.done == bands.count)
            bands.ended.notify_all();
    }
}

} // namespace

void runBandsOnPool(int count, const std::function<void(int band)> &work)
{
    if (count <= 0)
        return;
    if (count == 1) {
        work(0);
        return;
    }
    auto bands = std::make_shared<Bands>();
    bands->count = count;
    bands->work = &work;
    QThreadPool *pool = workerPool();
    const int helpers = qMin(count, pool->maxThreadCount()) - 1;
    for (int i = 0; i < helpers; ++i)
        pool->start(
                [bands] {
                    enterWorkerThread();
                    takeBands(*bands);
                },
                WorkGroup::Photo);
    takeBands(*bands);
    std::unique_lock<std::mutex> guard(bands->mutex);
    bands->ended.wait(guard, [&] { return bands->done == bands->count; });
}

int bandCountFor(int rows, int minimumRows)
{
    const int wanted = 2 * workerPool()->maxThreadCount();
    return qBound(1, rows / qMax(1, minimumRows), qMax(1, wanted));
}
