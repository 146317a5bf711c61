// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <climits>
#include <memory>

// What changed in the folders since the last report, root by root (a photo two roots reach is in
// both), each root's photos in scan order.
struct PhotoChanges
{
    QList<QStringList> arrived;
    QList<QStringList> departed;
    // The departed photos whose file was seen to go from a folder that is still there (not a
    // folder that went out of reach, such as a card's unmounted one): their thumbnails may go.
    QStringList removed;

    bool isEmpty() const;
};
Q_DECLARE_METATYPE(PhotoChanges)

// Follows the photo folders while the browser runs: one inotify watch per folder a scan enters,
// read through a socket notifier, so nothing runs while nothing changes. An event has the folder
// it names listed again (a new folder: its whole subtree scanned) on a worker thread, with the
// start-up scan's filter, order, cycle guard and limits, at most one scan at a time and one per
// BatchDelay, so a burst of files costs a few listings of that folder. Only a lost event
// (IN_Q_OVERFLOW) has every folder listed again. Events about files that could not be photos
// (other names, hidden names) start nothing, and the thumbnail cache is never scanned, so what the
// browser writes never wakes it. A new file is reported once it was closed (or moved in whole)
// and has had SettleDelay ms of quiet.
//
// The kernel's watches are shared by every program of the user (fs.inotify.max_user_watches): it
// takes at most a quarter of them, and never the last ReservedWatches. The folders left without
// one, and those on file systems that send no notifications, are listed again by recheck(), which
// the browser calls when its window is activated. Mounts that come and go under the folders
// (/proc/self/mountinfo) have what they covered or uncovered scanned again.
class FolderWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int BatchDelay = 250;
    static constexpr int SettleDelay = 400;
    // A file seen written to, then quiet this long without a close (made by link(), or by a writer
    // that is stuck), counts as settled all the same.
    static constexpr int StuckWriteDelay = 5000;
    static constexpr int ReservedWatches = 1024;
    // The most the GUI thread spends on the watcher's work at a time, in ms; more waits for the
    // next turn of the event loop.
    static constexpr int SliceTime = 2;
    // How often the start-up's listing hands over what it has found while it walks.
    static constexpr int ListingFlushMs = 25;

    // roots: the folders the browser scans. Watching starts with the first scan, on a worker
    // thread, right after the event loop runs; every photo it finds arrives.
    explicit FolderWatcher(const QStringList &roots, QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Lists again soon the folders no watch follows; a scan runs (and scanFinished() comes) even
    // when there are none.
    void recheck();

    // Whether the first scan is the start-up's listing: what it finds is reported at once, settled
    // or not, as a start-up lists it. Set before the event loop runs; off by default.
    void setListsAtStart(bool lists) { listsAtStart = lists; }
    // The most watches this watcher sets up; by default watchBudget() of the kernel's limit.
    void setMaxWatches(int count) { maxWatches = count; }
    // The watches taken at most with a kernel limit of maxUserWatches.
    static int watchBudget(int maxUserWatches);
    int watchCount() const { return int(watchedFolders.size()); }
    // Whether some folder the scans entered has no watch.
    bool hasUnwatchedFolders() const { return unwatched > 0; }
    // How many folder listings the scans have read, all told; and whether one is due or running.
    qint64 foldersListed() const { return listings; }
    // The worker's time for the last scan, in ms; for benchmarks.
    double lastScanTime() const { return lastScanMs; }
    bool isIdle() const;

signals:
    void photosChanged(PhotoChanges changes);
    // A listed photo was written again and has settled: what was made of it is out of date.
    void photoRewritten(QString path);
    // A scan finished and what it found has been reported.
    void scanFinished();

private:
    struct Tree;
    struct Request
    {
        bool first = false;
        bool listing = false; // the first scan, as the start-up's listing
        bool everything = false; // every folder listed again
        bool unwatched = false; // the folders without a watch listed again
        bool identities = false; // folders a mount now covers or uncovers scanned again
        QSet<QPair<int, QString>> folders; // (root, folder) named by events
        QStringList restat; // arrivals still settling, to look at again
    };
    struct Result;
    struct Job;
    struct FileActivity
    {
        qint64 lastEvent = 0;
        bool writing = false;
    };
    using FolderRef = QPair<int, QString>;

    void scheduleScan(int delay = BatchDelay);
    void startScan();
    void scanDone();
    void readEvents();
    void settle();
    // Takes in what a scan found and lets settled arrivals through, a slice at a time.
    void work();
    bool digestStep(PhotoChanges &changes, const QElapsedTimer &slice);
    bool settleStep(PhotoChanges &changes, const QElapsedTimer &slice);
    bool isSettled(const QString &path, qint64 changedAt, qint64 now) const;
    void report(PhotoChanges &changes);
    // Photos the start-up's listing found under root so far, reported before its scan ends.
    void reportListed(int root, const QStringList &photos);
    void reportArrival(PhotoChanges &changes, int root, const QString &path);
    QList<FolderRef> foldersWatchedBy(int wd) const;

    QStringList roots;
    // The thumbnail cache's folder, as configured and as its parent's real path has it: its
    // making by the browser's first thumbnail is no change to the photos.
    QStringList cachePaths;
    int inotifyFd = -1;
    // Watch descriptor -> the folder (of which root) it was reached by; the few reached by more
    // than one path (a folder two roots share) have the others in alsoWatched.
    QHash<int, FolderRef> watchedFolders;
    QHash<int, QList<FolderRef>> alsoWatched;
    // Descriptors that had events while the scan that made them ran, before they were known here.
    QSet<int> earlyEvents;
    int unwatched = 0;
    int maxWatches = INT_MAX;
    bool listsAtStart = false;
    bool budgetSaid = false;
    qint64 listings = 0;
    double lastScanMs = 0;
    // Photos reported, with how many roots reach each.
    QHash<QString, int> listed;
    // Arrivals not yet settled: (root, path) -> when the file last changed (ms since the epoch).
    QHash<FolderRef, qint64> pending;
    QList<FolderRef> pendingOrder;
    QHash<QString, FileActivity> activity;
    QSet<QString> rewritten;
    QElapsedTimer clock;
    QTimer scanTimer;
    QTimer settleTimer;
    QTimer workTimer;
    // A scan's result being taken in, and where that has got to.
    struct Digest
    {
        std::shared_ptr<Result> result;
        int stage = 0;
        int root = 0;
        qsizetype index = 0;
        QList<FolderRef> waiting;
    };
    std::unique_ptr<Digest> digest;
    // The settling pass: due, and where it has got to.
    bool settleDue = false;
    qsizetype settleIndex = 0;
    QList<FolderRef> settleWaiting;
    Request due;
    std::shared_ptr<Tree> tree;
    QFutureWatcher<std::shared_ptr<Result>> scan;
    bool scanning = false;
};
