// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/memoryrelease.h"

#include "decode/decodinglog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>

#ifdef __GLIBC__
#    include <malloc.h>
#    include <pthread.h>
#endif

namespace {

std::atomic<int> trimsDone {0};
std::atomic<qint64> lastTrimNs {0};
std::atomic<bool> trimRunning {false};

#ifdef __GLIBC__
void *trimNow(void *)
{
    QElapsedTimer clock;
    clock.start();
    malloc_trim(0);
    lastTrimNs = clock.nsecsElapsed();
    ++trimsDone;
    qCDebug(lcDecoding, "gave the free heap back in %.2f ms", lastTrimNs / 1e6);
    trimRunning = false;
    return nullptr;
}
#endif

// malloc_trim holds the arena's lock while it walks it, a few milliseconds after many photos: on a
// thread of its own, which ends with it, the GUI thread goes on (it waits only for an allocation
// its own thread cache cannot serve meanwhile), and no thread stays behind once the work is done.
void trimOnItsOwnThread()
{
#ifdef __GLIBC__
    // One running already gives back what there is.
    if (trimRunning.exchange(true))
        return;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, trimNow, nullptr) != 0)
        trimRunning = false; // no thread to be had now: the next end of work tries again
    pthread_attr_destroy(&attributes);
#endif
}

// Collects the ends of work into one trim, on the application's thread.
class Releaser : public QObject
{
public:
    Releaser()
        : QObject(QCoreApplication::instance())
    {
        quiet.setSingleShot(true);
        connect(&quiet, &QTimer::timeout, this, [this] {
            waiting.invalidate();
            trimOnItsOwnThread();
        });
    }

    void request()
    {
        if (!waiting.isValid())
            waiting.start();
        const qint64 left = MemoryRelease::LongestWaitMs - waiting.elapsed();
        quiet.start(int(qBound(qint64(0), left, qint64(MemoryRelease::QuietMs))));
    }

private:
    QTimer quiet;
    // Since the first end of work not given back yet.
    QElapsedTimer waiting;
};

} // namespace

namespace MemoryRelease {

namespace {

QString chosen()
{
    return qEnvironmentVariable("SNAPDECK_MEMORY_RELEASE");
}

} // namespace

bool sharesOneArena()
{
    static const bool shares = chosen() == "arena";
    return shares;
}

bool mapsBigBuffers()
{
    static const bool maps = chosen().isEmpty() || chosen() == "1" || chosen() == "mmap";
    return maps;
}

bool trimsWhenIdle()
{
    static const bool trims = chosen() != "0" && chosen() != "mmap";
    return trims;
}

void setUp()
{
#ifdef __GLIBC__
    const QString tunables = qEnvironmentVariable("GLIBC_TUNABLES");
    if (sharesOneArena() && !qEnvironmentVariableIsSet("MALLOC_ARENA_MAX")
        && !tunables.contains("arena_max"))
        mallopt(M_ARENA_MAX, 1);
    if (mapsBigBuffers() && !qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_")
        && !tunables.contains("mmap_threshold"))
        mallopt(M_MMAP_THRESHOLD, BigBufferBytes);
#endif
}

int trimCount()
{
    return trimsDone.load();
}

double lastTrimMs()
{
    return lastTrimNs.load() / 1e6;
}

} // namespace MemoryRelease

void releaseFreedMemory()
{
    if (!MemoryRelease::trimsWhenIdle())
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        trimOnItsOwnThread();
        return;
    }
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
                app, [] { releaseFreedMemory(); }, Qt::QueuedConnection);
        return;
    }
    // Made on first use, and gone with the application.
    static QPointer<Releaser> releaser;
    if (!releaser)
        releaser = new Releaser;
    releaser->request();
}
