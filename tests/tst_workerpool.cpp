// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "browser/photonavigator.h"
#include "decode/parallelbands.h"
#include "decode/workerpool.h"
#include "testsupport.h"

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QTest>

#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#ifdef Q_OS_LINUX
#    include <pthread.h>
#    include <sched.h>
#    include <sys/resource.h>
#    include <unistd.h>
#endif

using namespace TestSupport;

namespace {

// Each pool thread's niceness as tasks on it read it, by thread id.
struct Readings
{
    QMutex mutex;
    std::multimap<long, int> niceness;
};

#ifdef Q_OS_LINUX
void read(Readings &readings)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    // Read before the lock, whose wait may leave errno set (EAGAIN from its futex).
    const bool ok = errno == 0;
    QMutexLocker lock(&readings.mutex);
    readings.niceness.emplace(long(gettid()), ok ? nice : -100);
}
#endif

} // namespace

class tst_WorkerPool : public QObject
{
    Q_OBJECT

private slots:
    // First: it needs a process in which nothing has used Qt's pool yet.
    void qtPoolKeepsTheGuiThreadsNiceness();
    void qtPoolGetsOneTaskWhileItsThreadLives();
    void threadsTakeOneNicenessWhateverTheyRan();
    void bandHelpersLeaveTheCallersCoreAndGetTheirsBack();
};

void tst_WorkerPool::qtPoolKeepsTheGuiThreadsNiceness()
{
#ifndef Q_OS_LINUX
    QSKIP("a niceness per thread is Linux's");
#else
    errno = 0;
    const int gui = getpriority(PRIO_PROCESS, 0);
    QCOMPARE(errno, 0);
    // A worker hands a piece of work to Qt's pool, as Qt's own image scaling and conversions do
    // from whichever thread calls them; the GUI thread's fills run on the thread that takes it.
    Readings readings;
    runOnWorkers([&readings] {
        QSemaphore done;
        QThreadPool::globalInstance()->start([&] {
            read(readings);
            done.release();
        });
        done.acquire();
    }).waitForFinished();
    QThreadPool::globalInstance()->start([&readings] { read(readings); });
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(int(readings.niceness.size()), 2);
    for (const auto &[thread, nice] : readings.niceness)
        QVERIFY2(nice == gui,
                 qPrintable(QString("Qt's pool thread %1 at niceness %2, the GUI thread's is %3")
                                    .arg(thread)
                                    .arg(nice)
                                    .arg(gui)));
#endif
}

void tst_WorkerPool::qtPoolGetsOneTaskWhileItsThreadLives()
{
    // Qt's pool ends its threads once it is done with its work.
    QThreadPool::globalInstance()->waitForDone();
    const int before = qtPoolTasks();
    // The next hand-over starts its thread again (the old one's end may take a moment to show).
    QTRY_VERIFY((runOnWorkers([] {}).waitForFinished(), qtPoolTasks() > before));
    // However many follow while that thread lives, no more: each woke Qt's thread for nothing.
    const int started = qtPoolTasks();
    for (int i = 0; i < 100; ++i)
        runOnWorkers([] {}).waitForFinished();
    QCOMPARE(qtPoolTasks(), started);
}

void tst_WorkerPool::threadsTakeOneNicenessWhateverTheyRan()
{
#ifndef Q_OS_LINUX
    QSKIP("a niceness per thread is Linux's");
#else
    const int threads = workerPool()->maxThreadCount();
    Readings readings;
    // As many tasks as the pool has threads, each held until all have begun: every thread of the
    // pool reads its niceness, those that ran a photo's decode before among them.
    const auto readEveryThread = [&](const std::function<void(std::function<void()>)> &start) {
        // The tasks' own, as the last of them may still leave go after this returns.
        const auto begun = std::make_shared<QSemaphore>();
        const auto go = std::make_shared<QSemaphore>();
        for (int i = 0; i < threads; ++i) {
            start([&readings, begun, go] {
                read(readings);
                begun->release();
                go->acquire();
            });
        }
        const bool all = begun->tryAcquire(threads, 20000);
        go->release(threads);
        return all;
    };
    WorkGroup group;
    // Threads new to the pool, which have run nothing else yet.
    QVERIFY(readEveryThread([&](std::function<void()> task) {
        group.start(std::move(task), WorkGroup::Thumbnail);
    }));
    group.cancel();

    // A photo window's decodes on some of them, then thumbnails and other work again.
    PicturesFolder pictures;
    QVERIFY(pictures.isValid());
    const QByteArray photo = photoLikeJpeg(QSize(1200, 900), false, 85);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        QVERIFY(writeFile(pictures.filePath(name), photo));
    MainWindow window;
    window.resize(600, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    QTRY_COMPARE(list->count(), 3);
    list->setCurrentRow(1);
    QVERIFY(QMetaObject::invokeMethod(&window, "openCurrentItem"));
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QPointer<QMainWindow> image = imageWindows(window).first();
    auto *navigator = image->findChild<PhotoNavigator *>();
    QVERIFY(navigator);
    QTRY_VERIFY_WITH_TIMEOUT(navigator->isShownDecoded() && navigator->isAheadReady(), 20000);
    image->close();
    QTRY_VERIFY(image.isNull());

    QVERIFY(readEveryThread([&](std::function<void()> task) {
        (void)runOnWorkers(std::move(task), WorkGroup::Background);
    }));
    workerPool()->waitForDone();

    QCOMPARE(int(readings.niceness.size()), 2 * threads);
    for (const auto &[thread, nice] : readings.niceness)
        QVERIFY2(nice == workerNiceness(),
                 qPrintable(QString("thread %1 at niceness %2, the pool's is %3")
                                    .arg(thread)
                                    .arg(nice)
                                    .arg(workerNiceness())));
#endif
}

void tst_WorkerPool::bandHelpersLeaveTheCallersCoreAndGetTheirsBack()
{
#ifndef Q_OS_LINUX
    QSKIP("cores per thread are Linux's");
#else
    cpu_set_t process;
    QCOMPARE(pthread_getaffinity_np(pthread_self(), sizeof process, &process), 0);
    const int threads = workerPool()->maxThreadCount();
    if (CPU_COUNT(&process) < 2 || threads < 2)
        QSKIP("one core: there is no other for a helper to go to");
    // The cores of every thread of the pool, each held by a task until all have begun.
    const auto poolCores = [threads](std::vector<cpu_set_t> &cores) {
        const auto begun = std::make_shared<QSemaphore>();
        const auto go = std::make_shared<QSemaphore>();
        const auto ended = std::make_shared<QSemaphore>();
        const auto mutex = std::make_shared<QMutex>();
        for (int i = 0; i < threads; ++i) {
            (void)runOnWorkers([begun, go, ended, mutex, &cores] {
                cpu_set_t mine;
                pthread_getaffinity_np(pthread_self(), sizeof mine, &mine);
                {
                    QMutexLocker lock(mutex.get());
                    cores.push_back(mine);
                }
                begun->release();
                go->acquire();
                ended->release();
            });
        }
        const bool all = begun->tryAcquire(threads, 20000);
        go->release(threads);
        // Not the pool's waitForDone(), which ends its threads.
        return ended->tryAcquire(threads, 20000) && all;
    };
    // Every thread of the pool started now, while this one has every core: a thread started
    // later by this one would take its single core.
    std::vector<cpu_set_t> before;
    QVERIFY(poolCores(before));

    int caller = 0;
    while (!CPU_ISSET(caller, &process))
        ++caller;
    // The caller held to one core, so that the core it is on is known.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(caller, &one);
    QCOMPARE(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    const pthread_t self = pthread_self();
    QSemaphore helped;
    bool waited = false; // the caller's alone
    QMutex mutex;
    std::vector<cpu_set_t> helpers;
    // The caller's first band waits for a helper's, so that one surely takes part.
    runBandsOnPool(2 * threads, [&](int) {
        if (pthread_equal(pthread_self(), self)) {
            if (!waited)
                helped.tryAcquire(1, 20000);
            waited = true;
            return;
        }
        cpu_set_t mine;
        pthread_getaffinity_np(pthread_self(), sizeof mine, &mine);
        {
            QMutexLocker lock(&mutex);
            helpers.push_back(mine);
        }
        helped.release();
    });
    QCOMPARE(pthread_setaffinity_np(pthread_self(), sizeof process, &process), 0);
    QVERIFY2(!helpers.empty(), "no helper took a band");
    for (cpu_set_t &mine : helpers) {
        QVERIFY2(!CPU_ISSET(caller, &mine), "a helper could run on its caller's core");
        CPU_SET(caller, &mine);
        QVERIFY2(CPU_EQUAL(&mine, &process), "a helper lost a core other than its caller's");
    }

    // Every thread of the pool, the helpers among them, has all of the process's cores again.
    std::vector<cpu_set_t> after;
    QVERIFY(poolCores(after));
    for (const cpu_set_t &mine : after)
        QVERIFY2(CPU_EQUAL(&mine, &process), "a pool thread kept a helper's cores");
#endif
}

QTEST_MAIN(tst_WorkerPool)
#include "tst_workerpool.moc"
