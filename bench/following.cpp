// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "following.h"

#include "benchsupport.h"
#include "browser/mainwindow.h"
#include "browser/photolist.h"
#include "imagesource/discovery.h"
#include "imagesource/folderwatcher.h"
#include "imagesource/imageloader.h"
#include "testsupport.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The GUI thread's longest stall: the longest gap between the beats of a 1 ms timer on it, which
// fires as soon as the thread gets back to its event loop (a gap of 1 ms is no stall at all).
class StallMeter : public QObject
{
public:
    // The meter must be created on the thread it watches, since its timer beats in that thread's
    // event loop. A stall is counted only when the next beat arrives, so the loop has to run again
    // before longestMs() is read.
    StallMeter()
    {
        // Qt's default coarse timers may fire some percent off their interval; the precise type
        // keeps the beat at millisecond accuracy.
        beat.setTimerType(Qt::PreciseTimer);
        connect(&beat, &QTimer::timeout, this, [this] {
            longest = std::max(longest, since.nsecsElapsed() / 1e6);
            since.start();
        });
        beat.start(1);
        since.start();
    }
    // Restarting the clock too keeps the time before the reset out of the next gap.
    void reset()
    {
        longest = 0;
        since.start();
    }
    double longestMs() const { return longest; }

private:
    QTimer beat;
    QElapsedTimer since;
    double longest = 0;
};

// Runs the event loop until done() holds, checking after each change the list takes in.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    // The condition is polled every millisecond from the event loop, so the list's own work goes
    // on between checks. A condition that never holds simply runs the loop for timeoutMs, which
    // callers below use to let layout and painting finish.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    // The loop is the shot's context object, so when the condition holds early and the loop is
    // destroyed, the pending shot goes with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, so the result tells a condition that was met from a timeout.
    return done();
}

QByteArray smallJpeg()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return TestSupport::jpegOf(image);
}

} // namespace

// Needs a QApplication and an existing tree whose top folders contain Roll_0 to Roll_9, as
// makeTree() builds it. The first part compares the watcher's scan after one new file with a full
// PhotoScan; the second drives a real MainWindow through a burst, a trickle and the loss of a
// folder, with one StallMeter reset before each phase.
void benchFollowing(const QString &work, const QString &tree, Report &report)
{
    // --- One arrival in a 100,000-entry tree: the folder it names, against the whole tree.
    {
        const QStringList roots {tree};
        const QStringList photos = ImageLoader(roots, nullptr).imageList();
        FolderWatcher watcher(roots);
        {
            // The first scan has to be over before the first arrival, or the folders it lists
            // would be counted as the arrival's.
            QEventLoop loop;
            QObject::connect(&watcher, &FolderWatcher::scanFinished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const QStringList folders = QDir(tree).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QList<double> incremental, whole;
        QList<qint64> listed;
        int wholeFolders = 0;
        for (int i = 0; i < Runs; ++i) {
            // Steps through different top folders and rolls: i = 3 gives the top folder at index
            // 21 and Roll_3.
            const QString path = QString("%1/%2/Roll_%3/IMG_new.jpg")
                                         .arg(tree, folders.at(i * 7 % folders.size()))
                                         .arg(i % 10);
            // foldersListed() is a running count, so the cost of one arrival is the difference
            // from this reading.
            const qint64 before = watcher.foldersListed();
            QEventLoop loop;
            // Connected before the file is written, and it quits only for a change that names this
            // path, so any other change does not end the wait.
            const auto arrived = QObject::connect(&watcher, &FolderWatcher::photosChanged, &loop,
                                                  [&](const PhotoChanges &changes) {
                                                      if (!changes.arrived.isEmpty()
                                                          && changes.arrived.first().contains(path))
                                                          loop.quit();
                                                  });
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("x");
            file.close();
            loop.exec();
            QObject::disconnect(arrived);
            // Both readings are taken before the file is removed, because the removal starts a
            // scan of its own.
            incremental << watcher.lastScanTime();
            listed << watcher.foldersListed() - before;
            QFile::remove(path);
            // Waiting for the removal's scan leaves the tree and the watcher as they were, ready
            // for the next round.
            QEventLoop gone;
            QObject::connect(&watcher, &FolderWatcher::scanFinished, &gone, &QEventLoop::quit);
            gone.exec();

            // One whole scan per round, in turns with the arrivals, so a change in the machine's
            // load touches both alike. Each uses a fresh PhotoScan.
            whole << medianMs(
                    [&] {
                        PhotoScan scan;
                        scan.scan(tree);
                        wholeFolders = int(scan.folders().size());
                    },
                    1);
        }
        std::sort(incremental.begin(), incremental.end());
        std::sort(whole.begin(), whole.end());
        std::sort(listed.begin(), listed.end());
        // The times are in milliseconds, so × 1000 gives the microseconds shown.
        report.row(QString("one photo written into a 100000-entry tree (%1 photos): the scan it "
                           "starts")
                           .arg(photos.size()),
                   incremental.at(Runs / 2) * 1000, "µs",
                   QString("whole-tree scan: %1 µs").arg(whole.at(Runs / 2) * 1000, 0, 'f', 0),
                   whole.at(Runs / 2) * 1000, "≤ 0.1 ×");
        report.row("one photo written into the same tree: folders listed",
                   double(listed.at(Runs / 2)), "folders",
                   QString("whole-tree scan: %1 folders").arg(wholeFolders), wholeFolders,
                   "1 folder");
    }

    // --- 20,000 photos at once, then 1,000 one by one, into the browser's Pictures folder.
    {
        TestSupport::PicturesFolder pictures;
        const QByteArray jpeg = smallJpeg();
        // The seed is the one photo outside DCIM. It accounts for the odd row in the counts below:
        // 20001 after the burst, 21001 after the trickle, and 1 once DCIM is gone.
        QFile seed(pictures.filePath("seed.jpg"));
        seed.open(QIODevice::WriteOnly);
        seed.write(jpeg);
        seed.close();
        StallMeter meter;
        MainWindow window;
        window.resize(480, 800);
        window.show();
        QListWidget *list = window.findChild<QListWidget *>();
        FolderWatcher *watcher = window.findChild<PhotoList *>()->folderWatcher();
        {
            // Lets the start-up scan end first, so that it falls into neither the burst's stall
            // nor its latency.
            QEventLoop loop;
            QObject::connect(watcher, &FolderWatcher::scanFinished, &loop, &QEventLoop::quit);
            loop.exec();
        }

        // The writes run on a thread of their own, as another program's would.
        std::atomic<qint64> lastWrite {0};
        QElapsedTimer clock;
        clock.start();
        // Called from the writer threads, so the time of the last write is atomic. It is stamped
        // after the close, and each file overwrites it, leaving the last file's time. The clock is
        // started before the threads and only read afterwards.
        auto write = [&](const QString &name) {
            QFile file(pictures.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(jpeg);
            file.close();
            lastWrite = clock.nsecsElapsed();
        };
        meter.reset();
        std::thread burst([&] {
            // The trickle below writes into this folder too, so the burst has to come first.
            QDir(pictures.path()).mkdir("DCIM");
            for (int i = 0; i < 20000; ++i)
                write(QString("DCIM/IMG_%1.jpg").arg(i, 5, 10, QChar('0')));
        });
        const bool burstListed = runUntil([&] { return list->count() == 20001; }, 60000);
        // The thread uses locals by reference and must be joined before they go; after the join
        // lastWrite is final. The join blocks the GUI thread, but no beat runs between it and the
        // reading of the stall, so it is not counted.
        burst.join();
        const double burstLatency = (clock.nsecsElapsed() - lastWrite) / 1e6;
        const double burstStall = meter.longestMs();

        meter.reset();
        std::thread trickle([&] {
            for (int i = 0; i < 1000; ++i) {
                // Numbering goes on from 20000, so these names, up to IMG_20999, replace none of
                // the burst's files.
                write(QString("DCIM/IMG_%1.jpg").arg(20000 + i, 5, 10, QChar('0')));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const bool trickleListed = runUntil([&] { return list->count() == 21001; }, 60000);
        trickle.join();
        const double trickleLatency = (clock.nsecsElapsed() - lastWrite) / 1e6;
        const double trickleStall = meter.longestMs();

        // The reference: the same 20,000 names put into a plain QListWidget in one insertion.
        QStringList names;
        for (int i = 0; i < 20000; ++i)
            names << QString("IMG_%1.jpg").arg(i, 5, 10, QChar('0'));
        QListWidget plain;
        plain.resize(480, 800);
        plain.show();
        // Quits at the first poll, giving the empty list a turn of the event loop before the meter
        // is reset.
        runUntil([] { return true; }, 100);
        meter.reset();
        // Inserted from within the event loop, so the whole insertion falls between two beats and
        // shows as one gap.
        QTimer::singleShot(0, &plain, [&] { plain.addItems(names); });
        runUntil([&] { return plain.count() == 20000; }, 10000);
        runUntil([] { return false; }, 50); // its layout and paint after the insertion
        const double plainStall = meter.longestMs();

        // A timeout only warns; the rows are still reported, with the time waited included in the
        // latency.
        if (!burstListed || !trickleListed)
            qWarning("following: not every photo was listed (%d rows)", list->count());
        report.row("20000 photos written at once: GUI thread's longest stall (1 ms timer's gap)",
                   burstStall, "ms",
                   QString("plain QListWidget taking 20000 rows: %1 ms").arg(plainStall, 0, 'f', 2),
                   plainStall, "≤ 16 ms");
        report.row("20000 photos written at once: last write to all listed", burstLatency, "ms",
                   "–", 0, "≤ 3000 ms");
        report.row("1000 photos written 10 ms apart after 20000: GUI thread's longest stall (1 ms "
                   "timer's gap)",
                   trickleStall, "ms",
                   QString("plain QListWidget taking 20000 rows: %1 ms").arg(plainStall, 0, 'f', 2),
                   plainStall, "≤ 16 ms");
        report.row("1000 photos written 10 ms apart after 20000: last write to all listed",
                   trickleLatency, "ms", "–", 0, "≤ 3000 ms");

        // A screen reader has read every row; then the 21000 photos' folder is moved away.
        QAccessible::setActive(true);
        // Asking for each child makes Qt create the accessible object for that row, as a screen
        // reader would. Without an interface for the list the loop does not run and the count is
        // 0.
        const auto readAll = [](QListWidget *read) {
            QAccessibleInterface *view = QAccessible::queryAccessibleInterface(read);
            int children = 0;
            for (int i = 0; view && i < view->childCount(); ++i)
                children += view->child(i) ? 1 : 0;
            return children;
        };
        readAll(list);
        QTemporaryDir elsewhere;
        meter.reset();
        QElapsedTimer moved;
        moved.start();
        // A failed rename skips the wait and leaves the result false. On success only the seed's
        // row should remain; the wait lasts up to ten minutes.
        const bool left = QDir().rename(pictures.filePath("DCIM"), elsewhere.filePath("DCIM"))
                && runUntil([&] { return list->count() == 1; }, 600000);
        const double leaveMs = moved.nsecsElapsed() / 1e6;
        const double leaveStall = meter.longestMs();
        // The reference: a plain list of as many rows, all read, losing them in one removal.
        QListWidget plainRead;
        plainRead.resize(480, 800);
        plainRead.show();
        // 20000 names plus the first 1000 again make 21000 rows, as many as DCIM held; repeated
        // texts are separate rows.
        plainRead.addItems(names + names.mid(0, 1000));
        runUntil([] { return false; }, 50);
        readAll(&plainRead);
        QElapsedTimer plainClock;
        plainClock.start();
        plainRead.model()->removeRows(0, plainRead.count());
        // A zero timeout gives the event loop a brief turn, so that work the removal posted is
        // timed as well.
        runUntil([] { return false; }, 0);
        const double plainLeaveMs = plainClock.nsecsElapsed() / 1e6;
        // Switched off again so that later measurements in this process do not carry the cost of
        // accessibility updates.
        QAccessible::setActive(false);
        if (!left)
            qWarning("following: the moved folder's rows did not all leave (%d rows)",
                     list->count());
        report.row(
                "21000 photos' folder moved out, every row read by a screen reader: all rows gone",
                leaveMs, "ms",
                QString("plain QListWidget losing 21000 read rows at once: %1 ms")
                        .arg(plainLeaveMs, 0, 'f', 1),
                plainLeaveMs, "≤ 3000 ms");
        report.row("the same: GUI thread's longest stall (1 ms timer's gap)", leaveStall, "ms", "–",
                   0, "≤ 16 ms");
        Q_UNUSED(work);
    }
}
