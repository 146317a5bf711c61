// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/workerpool.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <mutex>

namespace {

// Idle threads go after this long; a burst of thumbnails a few seconds apart keeps them.
constexpr int IdleThreadMs = 30'000;

} // namespace

int workerPoolSize(int cores)
{
    return qMax(2, cores / 2);
}

QThreadPool *workerPool()
{
    static std::once_flag sized;
    QThreadPool *pool = QThreadPool::globalInstance();
    std::call_once(sized, [pool] {
        pool->setMaxThreadCount(workerPoolSize(QThread::idealThreadCount()));
        pool->setExpiryTimeout(IdleThreadMs);
    });
    return pool;
}

struct WorkGroup::State
{
    mutable QMutex mutex;
    QWaitCondition ended;
    int running = 0;
    // Bumped by cancel(): a task queued before it does nothing.
    quint64 era = 0;
};

WorkGroup::WorkGroup()
    : state(std::make_shared<State>())
{
}

WorkGroup::~WorkGroup()
{
    cancel();
}

void WorkGroup::start(std::function<void()> task, Priority priority)
{
    quint64 era;
    {
        QMutexLocker lock(&state->mutex);
        era = state->era;
    }
    workerPool()->start(
            [shared = state, era, work = std::move(task)]() mutable {
                {
                    QMutexLocker lock(&shared->mutex);
                    if (shared->era != era)
                        return;
                    ++shared->running;
                }
                work();
                // Whatever the task holds goes before its owner may: the owner waits for this.
                work = nullptr;
                QMutexLocker lock(&shared->mutex);
                --shared->running;
                shared->ended.wakeAll();
            },
            priority);
}

void WorkGroup::cancel()
{
    QMutexLocker lock(&state->mutex);
    ++state->era;
    while (state->running > 0)
        state->ended.wait(&state->mutex);
}

int WorkGroup::runningCount() const
{
    QMutexLocker lock(&state->mutex);
    return state->running;
}
