// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/workerpool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>

#ifdef Q_OS_LINUX
#    include <sys/resource.h>
#endif

namespace {

// Idle threads go after this long; a burst of thumbnails a few seconds apart keeps them.
constexpr int IdleThreadMs = 30'000;

// The calling thread's niceness; 0 where there is none to read.
int currentNiceness()
{
#ifdef Q_OS_LINUX
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
#else
    return 0;
#endif
}

struct Pool;
Pool &pool();

struct Pool
{
    Pool()
        : niceness(qMin(19, currentNiceness() + WorkerNiceness))
    {
        const int cores = QThread::idealThreadCount();
        threads.setMaxThreadCount(workerPoolSize(cores));
        threads.setExpiryTimeout(IdleThreadMs);
        QThreadPool::globalInstance()->setMaxThreadCount(qtPoolSize(cores));
        // As Qt's own pool is, it is done with before the application goes (without a word to
        // Qt's pool, which is done with by then).
        qAddPostRoutine([] { pool().threads.waitForDone(); });
    }

    QThreadPool threads;
    const int niceness;
    // The thread that asked for the pool first: the GUI thread.
    const QThread *maker = QThread::currentThread();
};

Pool &pool()
{
    static Pool made;
    return made;
}

// Qt's raster engine hands the GUI thread's fills to Qt's pool and waits for them, but Qt scales
// and converts images on that pool from the workers too, and a thread of it started by a worker
// would take the worker's niceness for good: every frame's fills would then stand back for the
// decodes. So when the GUI thread hands the workers something and no thread of Qt's pool that
// ran such a task is alive, Qt's pool gets a task of nothing first, which starts its thread
// there when none is alive. Idle, that thread still ends as Qt's do, and work keeps it alive
// meanwhile. Only then: a task at every hand-over woke Qt's thread once for every thumbnail,
// beside the GUI thread, which a loaded phone's frames felt.
std::atomic<int> startedQtThreads {0}; // alive, and ran the GUI thread's task
std::atomic<bool> qtTaskWaiting {false};
std::atomic<int> qtTasks {0};

// Lives as long as a thread of Qt's pool that ran the GUI thread's task.
struct StartedQtThread
{
    StartedQtThread() { ++startedQtThreads; }
    ~StartedQtThread() { --startedQtThreads; }
};

void keepQtPoolAtGuiNiceness()
{
    if (QThread::currentThread() != pool().maker || startedQtThreads.load() > 0
        || qtTaskWaiting.exchange(true))
        return;
    ++qtTasks;
    QThreadPool::globalInstance()->start([] {
        thread_local const StartedQtThread started;
        Q_UNUSED(started);
        qtTaskWaiting = false;
    });
}

} // namespace

int threadBudget(int cores)
{
    return qMax(2, cores / 2);
}

int qtPoolSize(int)
{
    return 1;
}

int workerPoolSize(int cores)
{
    return qMax(2, threadBudget(cores) - qtPoolSize(cores));
}

QThreadPool *workerPool()
{
    keepQtPoolAtGuiNiceness();
    return &pool().threads;
}

int qtPoolTasks()
{
    return qtTasks.load();
}

int workerNiceness()
{
    return pool().niceness;
}

void enterWorkerThread()
{
#ifdef Q_OS_LINUX
    // Linux takes a niceness per thread (PRIO_PROCESS with 0 is the calling thread).
    thread_local const bool niced = setpriority(PRIO_PROCESS, 0, workerNiceness()) == 0;
    Q_UNUSED(niced);
#endif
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
                enterWorkerThread();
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
