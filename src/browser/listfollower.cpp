// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/listfollower.h"

#include "browser/photolist.h"
#include "decode/workerpool.h"
#include "files/nativepath.h"
#include "imagesource/folderwatcher.h"
#include "imagesource/imageloader.h"
#include "imagesource/listedits.h"
#include "thumbnails/thumbnailremoval.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent>

#include <cerrno>
#include <unistd.h>

namespace {

// Applies folder changes to the list in short timed slices. follow() queues the watcher's changes
// as batches per root; applySlice() takes them path by path, finds each row by a search within its
// root's rows, and restarts the timer until the queue is empty. The search range comes from
// rootRows, which must therefore match the list: applySlice() adds what it inserts, and the
// rowsRemoved handler subtracts what goes. Thumbnail cache entries are removed on worker threads.
bool followingEnabled = true;

// The most rows one insertion takes, so that a slice can stop in time.
constexpr int MaxRun = 256;
// The most one removal takes. A removal's cost is mostly the list's and a screen reader's walk
// over what they hold, whatever it takes out, so a folder that goes leaves in few of them.
// (21000 read rows leaving: 256 a removal, 750 ms and stalls of 17 ms; 4096, 280 ms and 12 ms.)
constexpr int MaxDepartureRun = 4096;

} // namespace

bool ListFollower::isEnabled()
{
    return followingEnabled;
}

void ListFollower::setEnabled(bool enabled)
{
    followingEnabled = enabled;
}

ListFollower::ListFollower(PhotoList *photoList, ImageLoader *imageLoader, QWidget *window)
    : QObject(window)
    , photos(photoList)
    , watcher(new FolderWatcher(imageLoader->scannedRoots(), this))
{
    // Its first scan lists the photos when the loader has not.
    watcher->setListsAtStart(!photos->isListed());
    connect(watcher, &FolderWatcher::photosChanged, this, &ListFollower::follow);
    connect(watcher, &FolderWatcher::photoRewritten, this, &ListFollower::refreshThumbnail);
    // The first scan's report, once in the list, is the list as a start-up finds it.
    connect(watcher, &FolderWatcher::scanFinished, this, [this] {
        firstScanDone = true;
        if (queue.isEmpty() && !sliceTimer.isActive())
            photos->setListed();
    });
    sliceTimer.setSingleShot(true);
    connect(&sliceTimer, &QTimer::timeout, this, &ListFollower::applySlice);
    window->installEventFilter(this);
}

bool ListFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        watcher->recheck();
    return QObject::eventFilter(watched, event);
}

void ListFollower::follow(const PhotoChanges &changes)
{
    for (int root = 0; root < changes.departed.size() && root < photos->rootCount(); ++root) {
        if (!changes.departed.at(root).isEmpty())
            queue.append({root, false, changes.departed.at(root)});
    }
    for (int root = 0; root < changes.arrived.size() && root < photos->rootCount(); ++root) {
        if (!changes.arrived.at(root).isEmpty())
            queue.append({root, true, changes.arrived.at(root)});
    }
    if (!changes.removed.isEmpty())
        forgetCachedThumbnails(changes.removed);
    // Its own turn of the event loop: the watcher's slice that reported this may have been long.
    if (!sliceTimer.isActive())
        sliceTimer.start(0);
}

void ListFollower::applySlice()
{
    QElapsedTimer clock;
    clock.start();
    while (!queue.isEmpty() && clock.nsecsElapsed() < SliceTime * 1000000LL) {
        const Batch &batch = queue.first();
        if (next >= batch.paths.size()) {
            queue.removeFirst();
            next = 0;
            continue;
        }
        const QString &path = batch.paths.at(next);
        bool present = false;
        const int row = photos->scanPosition(batch.root, path, &present);
        ++next;
        if (!batch.arrival) {
            if (!present)
                continue;
            // The departures that are the rows below it, in order, leave with it: a folder that
            // goes is one removal, not one per photo.
            int count = 1;
            const int end = photos->rootEnd(batch.root);
            while (next < batch.paths.size() && count < MaxDepartureRun && row + count < end
                   && photos->pathAt(row + count) == batch.paths.at(next)) {
                ++count;
                ++next;
            }
            photos->removeRows(row, count);
            continue;
        }
        if (present)
            continue;
        // The arrivals that go before the same row, in order, come in one insertion.
        const qsizetype prefix = photos->rootPrefixLength(batch.root);
        QStringList paths {path};
        const QString after = row < photos->rootEnd(batch.root) ? photos->pathAt(row) : QString();
        while (next < batch.paths.size() && paths.size() < MaxRun) {
            const QStringView key = QStringView(batch.paths.at(next)).mid(prefix);
            if (compareScanOrder(QStringView(paths.constLast()).mid(prefix), key) >= 0
                || (!after.isNull() && compareScanOrder(key, QStringView(after).mid(prefix)) >= 0))
                break;
            paths.append(batch.paths.at(next));
            ++next;
        }
        photos->insertPhotos(batch.root, row, paths);
    }
    if (!queue.isEmpty()) {
        sliceTimer.start(0);
    } else {
        next = 0;
        if (firstScanDone)
            photos->setListed();
        emit caughtUp();
    }
}

void ListFollower::refreshThumbnail(const QString &path)
{
    // The old entries go first (a fail entry made while the photo was half written among them),
    // then the rows ask for a thumbnail of the photo as it is now.
    QPointer<ListFollower> self(this);
    auto removal = runOnWorkers([path] { return removeCachedThumbnails(path); });
    removal.then(this, [self, path](int) {
        if (self)
            emit self->thumbnailsOutdated({path});
    });
}

void forgetCachedThumbnails(const QString &path)
{
    forgetCachedThumbnails(QStringList {path});
}

void forgetCachedThumbnails(const QStringList &paths)
{
    (void)runOnWorkers([paths] {
        QStringList gone;
        for (const QString &path : paths) {
            if (::access(nativePath(path).constData(), F_OK) != 0 && errno == ENOENT)
                gone.append(path);
        }
        removeCachedThumbnails(gone);
    });
}
