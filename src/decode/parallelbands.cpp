// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/parallelbands.h"

#include "decode/workerpool.h"

#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>

#ifdef Q_OS_LINUX
#    include <pthread.h>
#    include <sched.h>
#endif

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

// Keeps a helper off the core its caller runs on while it takes bands. Linux may wake the helper
// on the caller's busy core when the other is busy for a moment (the GUI thread painting the tap's
// first frame), and then leave the two sharing that core for the whole decode while the other
// idles: each band took twice as long. Its cores as they were come back after. A thread started
// from it meanwhile would keep the narrowed cores, so a band's work starts none (no pool task, no
// Qt image call that hands pieces to Qt's pool).
class AwayFromCore
{
public:
    explicit AwayFromCore(int core)
    {
#ifdef Q_OS_LINUX
        if (core < 0 || core >= CPU_SETSIZE
            || pthread_getaffinity_np(pthread_self(), sizeof before, &before) != 0
            || !CPU_ISSET(core, &before) || CPU_COUNT(&before) < 2)
            return;
        cpu_set_t others = before;
        CPU_CLR(core, &others);
        moved = pthread_setaffinity_np(pthread_self(), sizeof others, &others) == 0;
#else
        Q_UNUSED(core);
#endif
    }
    ~AwayFromCore()
    {
#ifdef Q_OS_LINUX
        if (moved)
            pthread_setaffinity_np(pthread_self(), sizeof before, &before);
#endif
    }
    AwayFromCore(const AwayFromCore &) = delete;
    AwayFromCore &operator=(const AwayFromCore &) = delete;

private:
#ifdef Q_OS_LINUX
    cpu_set_t before;
    bool moved = false;
#endif
};

// The core the calling thread runs on, or -1.
int currentCore()
{
#ifdef Q_OS_LINUX
    return sched_getcpu();
#else
    return -1;
#endif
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
    const int callerCore = currentCore();
    for (int i = 0; i < helpers; ++i)
        pool->start(
                [bands, callerCore] {
                    enterWorkerThread();
                    const AwayFromCore away(callerCore);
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
