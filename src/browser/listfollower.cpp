// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/listfollower.h"

#include "browser/roles.h"
#include "files/nativepath.h"
#include "imagesource/folderwatcher.h"
#include "imagesource/imageloader.h"
#include "imagesource/listedits.h"
#include "thumbnails/thumbnailremoval.h"

#include <QEvent>
#include <QListWidget>
#include <QPointer>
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

// The most rows one insertion makes, so that a slice can stop in time.
constexpr int MaxRun = 256;

} // namespace

const QString ListFollower::Placeholder = QStringLiteral("No images found!");

bool ListFollower::isEnabled()
{
    return followingEnabled;
}

void ListFollower::setEnabled(bool enabled)
{
    followingEnabled = enabled;
}

ListFollower::ListFollower(QListWidget *followedList, ImageLoader *imageLoader, QWidget *window)
    : QObject(window)
    , list(followedList)
    , loader(imageLoader)
    // The rows are the image list at start-up: it is taken as it is, not copied row by row.
    , watcher(new FolderWatcher(imageLoader->scannedRoots(), imageLoader->imageList(),
                                imageLoader->photosPerRoot(), this))
{
    // The length up to and including the slash after the root, so comparisons start at the
    // relative path: "/photos" and "/photos/" both give 8.
    for (const QString &root : imageLoader->scannedRoots())
        prefixLengths.append(root.endsWith(QLatin1Char('/')) ? root.size() : root.size() + 1);
    for (const qsizetype count : imageLoader->photosPerRoot())
        rootRows.append(int(count));
    // A root without a count gets 0, so each root index is valid in both lists.
    rootRows.resize(prefixLengths.size());

    // Rows taken out by anyone (a deletion, or this) leave the roots' counts.
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                int start = 0;
                for (int &rows : rootRows) {
                    // With counts {3, 4} and rows 2 to 4 removed, the first root loses 1 and the
                    // second 2, leaving {2, 2}. start advances by the old count, because first and
                    // last are row numbers from before the removal.
                    const int overlap = qMax(0, qMin(last + 1, start + rows) - qMax(first, start));
                    start += rows;
                    rows -= overlap;
                }
            });
    connect(watcher, &FolderWatcher::photosChanged, this, &ListFollower::follow);
    connect(watcher, &FolderWatcher::photoRewritten, this, &ListFollower::refreshThumbnail);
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

int ListFollower::rootStart(int root) const
{
    int start = 0;
    for (int i = 0; i < root; ++i)
        start += rootRows.at(i);
    return start;
}

QString ListFollower::pathAt(int row) const
{
    return list->item(row)->data(PathRole).toString();
}

void ListFollower::follow(const PhotoChanges &changes)
{
    // Departures are queued before arrivals, so a photo named in both is taken out and put back,
    // not lost.
    for (int root = 0; root < changes.departed.size() && root < rootRows.size(); ++root) {
        if (!changes.departed.at(root).isEmpty())
            queue.append({root, false, changes.departed.at(root)});
    }
    for (int root = 0; root < changes.arrived.size() && root < rootRows.size(); ++root) {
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
    bool added = false;
    auto rowPath = [this](int row) { return pathAt(row); };
    // The time is checked between steps only: an insertion that has begun is finished, which is
    // why MaxRun limits its size.
    while (!queue.isEmpty() && clock.nsecsElapsed() < SliceTime * 1000000LL) {
        const Batch &batch = queue.first();
        if (next >= batch.paths.size()) {
            // batch refers into the queue and is invalid after this, so the loop starts over with
            // the next one.
            queue.removeFirst();
            next = 0;
            continue;
        }
        const QString &path = batch.paths.at(next);
        // Worked out anew for each path, since the step before may have shifted the rows.
        const int start = rootStart(batch.root);
        const int end = start + rootRows.at(batch.root);
        const qsizetype prefix = prefixLengths.at(batch.root);
        const int row = scanOrderBound(start, end, path, prefix, rowPath);
        const bool present = row < end && pathAt(row) == path;
        ++next;
        if (!batch.arrival) {
            // The rowsRemoved handler lowers rootRows during this call; subtracting here as well
            // would count the row twice.
            if (present)
                list->model()->removeRow(row);
            // The placeholder has no PathRole data and is in no root's count, which is how it is
            // told from a photo later.
            if (list->count() == 0)
                list->insertItem(0, new QListWidgetItem(Placeholder));
            continue;
        }
        // A photo that already has a row gets no second one.
        if (present)
            continue;
        // The arrivals that go before the same row, in order, come in one insertion.
        QStringList paths {path};
        // The photo the run must stay in front of; null when the run goes at the end of the root's
        // rows.
        const QString after = row < end ? pathAt(row) : QString();
        while (next < batch.paths.size() && paths.size() < MaxRun) {
            const QStringView key = QStringView(batch.paths.at(next)).mid(prefix);
            // If b, c and e arrive in scan order and d is the row after b, then b and c go in
            // together and e gets its own search. A path that repeats or precedes the last one
            // also ends the run.
            if (compareScanOrder(QStringView(paths.constLast()).mid(prefix), key) >= 0
                || (!after.isNull() && compareScanOrder(key, QStringView(after).mid(prefix)) >= 0))
                break;
            paths.append(batch.paths.at(next));
            ++next;
        }
        // With all counts at 0 the insertion row is 0 too, so taking out row 0 does not make it
        // stale.
        if (list->count() > 0 && !list->item(0)->data(PathRole).isValid()
            && std::all_of(rootRows.cbegin(), rootRows.cend(), [](int rows) { return rows == 0; }))
            delete list->takeItem(0); // the placeholder gives way to the first photo
        QStringList names;
        names.reserve(paths.size());
        for (const QString &arrival : std::as_const(paths))
            names.append(ImageLoader::fileName(arrival));
        list->insertItems(row, names);
        // insertItems() sets only the names; the paths must be in place before the next search
        // reads them through pathAt().
        for (int i = 0; i < paths.size(); ++i)
            list->item(row + i)->setData(PathRole, paths.at(i));
        // Only removals are counted by a handler, so insertions are added by hand.
        rootRows[batch.root] += int(paths.size());
        loader->addImages(paths);
        added = true;
    }
    if (added)
        emit rowsAdded();
    if (!queue.isEmpty()) {
        sliceTimer.start(0);
    } else {
        next = 0;
        emit caughtUp();
    }
}

void ListFollower::refreshThumbnail(const QString &path)
{
    // The old entries go first (a fail entry made while the photo was half written among them),
    // then the rows ask for a thumbnail of the photo as it is now.
    QPointer<ListFollower> self(this);
    auto removal = QtConcurrent::run([path] { return removeCachedThumbnails(path); });
    // Passing this as context runs the continuation in this object's thread, so the signal is not
    // emitted from the worker.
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
    (void)QtConcurrent::run([paths] {
        QStringList gone;
        for (const QString &path : paths) {
            // Only ENOENT counts as gone. Another failure, such as a folder that may not be
            // entered, does not show that the photo is missing, so its thumbnails stay.
            if (::access(nativePath(path).constData(), F_OK) != 0 && errno == ENOENT)
                gone.append(path);
        }
        removeCachedThumbnails(gone);
    });
}
