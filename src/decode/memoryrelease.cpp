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
        connect(&quiet, &QTimer::timeout, this, [] { trimOnItsOwnThread(); });
    }

    void request() { quiet.start(MemoryRelease::QuietMs); }

private:
    QTimer quiet;
};

} // namespace

namespace MemoryRelease {

namespace {

QString chosen()
{
    return qEnvironmentVariable("SNAPDECK_MEMORY_RELEASE");
}

bool userSetAllocatorUp()
{
    // The variables glibc's allocator reads, each standing for a tunable of its own.
    for (const char *name :
         {"MALLOC_ARENA_MAX", "MALLOC_ARENA_TEST", "MALLOC_MMAP_THRESHOLD_", "MALLOC_MMAP_MAX_",
          "MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_", "MALLOC_PERTURB_", "MALLOC_CHECK_"}) {
        if (qEnvironmentVariableIsSet(name))
            return true;
    }
    return qEnvironmentVariable("GLIBC_TUNABLES").contains("glibc.malloc.");
}

} // namespace

bool sharesOneArena()
{
    static const bool shares = !userSetAllocatorUp()
            && (chosen().isEmpty() || chosen() == "1" || chosen() == "arena");
    return shares;
}

bool mapsBigBuffers()
{
    static const bool maps
            = !userSetAllocatorUp() && (chosen() == "mmap" || chosen() == "mmaptrim");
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
    // The user's own set-up is what they measured or need, and ours would override it: neither
    // reports itself on then.
    if (sharesOneArena())
        mallopt(M_ARENA_MAX, 1);
    if (mapsBigBuffers())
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
