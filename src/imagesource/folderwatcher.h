// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <climits>

class QSocketNotifier;

// Follows the photo folders while the browser runs: one inotify watch per folder the scan enters,
// read through a socket notifier, so nothing runs while nothing changes. A change starts a new scan
// of the roots (the start-up scan's filter, order, cycle guard and limits) on a worker thread, at
// most one at a time and one per BatchDelay, so a burst of files costs a few scans, not one per
// file; the scan also (re)watches every folder it enters, new ones included. photosChanged() then
// says the list as that scan found it, less new files that are still being written: a file is
// listed once it was closed (or moved in whole) and has had SettleDelay ms of quiet.
//
// The kernel's watches are shared by every program of the user (fs.inotify.max_user_watches);
// once none is left, or on a file system that sends no notifications, the folders left unwatched
// are seen again by recheck(), which the browser calls when its window is activated.
class FolderWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int BatchDelay = 250;
    static constexpr int SettleDelay = 400;
    // A file seen written to, then quiet this long without a close (made by link(), or by a writer
    // that is stuck), counts as settled all the same.
    static constexpr int StuckWriteDelay = 5000;

    // roots: the folders the browser scans; listed: the photos it lists now. Watching starts with
    // the first scan, on a worker thread, right after the event loop runs.
    FolderWatcher(const QStringList &roots, const QStringList &listed, QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Scans again soon, whatever was or was not seen to change.
    void recheck();

    // The most watches this watcher sets up (the kernel's own limit applies as well); for tests.
    void setMaxWatches(int count) { maxWatches = count; }
    int watchCount() const { return int(watchedFolders.size()); }
    // Whether some folder the last scan entered has no watch.
    bool hasUnwatchedFolders() const { return unwatched > 0; }

signals:
    // The photos as a scan would list them now, in scan order, without files still being written.
    void photosChanged(QStringList photos);
    // A listed photo was written again and has settled: what was made of it is out of date.
    void photoRewritten(QString path);
    // A scan finished and what it found has been reported.
    void scanFinished();

private:
    // Made on the worker, so that the GUI thread only looks at what changed, however many
    // photos there are.
    struct ScanResult
    {
        QStringList photos;
        QSet<QString> photoSet;
        QStringList arrivals; // photos the list did not have when the scan began
        bool sameAsListed = false;
        QHash<int, QStringList> folders; // watch descriptor -> the paths the scan reached it by
        int unwatched = 0;
    };
    struct FileActivity
    {
        qint64 lastEvent = 0;
        bool writing = false;
    };

    void scheduleScan(int delay = BatchDelay);
    void startScan();
    void scanDone();
    void readEvents();
    bool isSettled(const QString &path, qint64 now) const;

    QStringList roots;
    QStringList listed;
    QSet<QString> listedSet;
    int inotifyFd = -1;
    QSocketNotifier *notifier = nullptr;
    QHash<int, QStringList> watchedFolders;
    int unwatched = 0;
    int maxWatches = INT_MAX;
    QHash<QString, FileActivity> activity;
    QSet<QString> rewritten;
    QElapsedTimer clock;
    QTimer scanTimer;
    QFutureWatcher<ScanResult> scan;
    bool scanning = false;
    bool scanAgain = false;
};
