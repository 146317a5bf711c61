// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/photolist.h"

#include "browser/listlog.h"
#include "browser/roles.h"
#include "decode/workerpool.h"
#include "imagesource/folderwatcher.h"
#include "imagesource/imageloader.h"
#include "imagesource/listedits.h"
#include "imagesource/thumbnailworkers.h"
#include "thumbnails/thumbnailremoval.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPointer>

namespace {

bool following = true;

// The most rows one insertion takes, so that a slice can stop in time.
constexpr int MaxRun = 256;
// The most one removal takes. A removal's cost is mostly the list's and a screen reader's walk
// over what they hold, whatever it takes out, so a folder that goes leaves in few of them.
// (21000 read rows leaving: 256 a removal, 750 ms and stalls of 17 ms; 4096, 280 ms and 12 ms.)
constexpr int MaxDepartureRun = 4096;

} // namespace

const QString PhotoList::Placeholder = QStringLiteral("No images found!");

bool PhotoList::isFollowing()
{
    return following;
}

void PhotoList::setFollowing(bool follow)
{
    following = follow;
}

PhotoList::PhotoList(QListWidget *listWidget, ImageLoader *imageLoader, QWidget *window)
    : QObject(window)
    , list(listWidget)
    , loader(imageLoader)
    , listedAll(!following)
{
    for (const QString &root : loader->scannedRoots())
        prefixLengths.append(root.endsWith(QLatin1Char('/')) ? root.size() : root.size() + 1);
    for (const qsizetype count : loader->photosPerRoot())
        rootRows.append(int(count));
    rootRows.resize(prefixLengths.size());

    // Rows taken out by anyone leave their roots' counts.
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                int start = 0;
                for (int &rows : rootRows) {
                    const int overlap = qMax(0, qMin(last + 1, start + rows) - qMax(first, start));
                    start += rows;
                    rows -= overlap;
                }
            });

    insertPhotos(-1, 0, loader->imageList());
    showPlaceholderIfEmpty();
    if (!following)
        return;

    watcher = new FolderWatcher(loader->scannedRoots(), this);
    // Its first scan lists the photos, which the loader left to it.
    watcher->setListsAtStart(true);
    connect(watcher, &FolderWatcher::photosChanged, this, &PhotoList::follow);
    connect(watcher, &FolderWatcher::photoRewritten, this, &PhotoList::refreshThumbnail);
    // The first scan's report, once in the list, is the list as a start-up finds it.
    connect(watcher, &FolderWatcher::scanFinished, this, [this] {
        firstScanDone = true;
        if (queue.isEmpty() && !sliceTimer.isActive())
            setListed();
    });
    sliceTimer.setSingleShot(true);
    connect(&sliceTimer, &QTimer::timeout, this, &PhotoList::applySlice);
    window->installEventFilter(this);
}

bool PhotoList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        watcher->recheck();
    return QObject::eventFilter(watched, event);
}

bool PhotoList::isEmpty() const
{
    return list->count() == 0 || !isPhotoRow(0);
}

bool PhotoList::isPhotoRow(int row) const
{
    const QListWidgetItem *item = list->item(row);
    return item && item->data(PathRole).isValid();
}

QString PhotoList::pathAt(int row) const
{
    const QListWidgetItem *item = list->item(row);
    return item ? item->data(PathRole).toString() : QString();
}

int PhotoList::rootStart(int root) const
{
    int start = 0;
    for (int i = 0; i < root; ++i)
        start += rootRows.at(i);
    return start;
}

int PhotoList::scanPosition(int root, const QString &path, bool *present) const
{
    const int start = rootStart(root);
    const int end = start + rootRows.at(root);
    const int row = scanOrderBound(start, end, path, prefixLengths.at(root),
                                   [this](int at) { return pathAt(at); });
    if (present)
        *present = row < end && pathAt(row) == path;
    return row;
}

QList<int> PhotoList::rowsOf(const QString &path) const
{
    QList<int> rows;
    for (int root = 0; root < rootRows.size(); ++root) {
        // Rows of a root all begin with its folder: a path elsewhere is not among them.
        const qsizetype prefix = prefixLengths.at(root);
        if (path.size() <= prefix || rootRows.at(root) == 0
            || QStringView(path).left(prefix) != QStringView(pathAt(rootStart(root))).left(prefix))
            continue;
        bool present = false;
        const int row = scanPosition(root, path, &present);
        if (present)
            rows.append(row);
    }
    return rows;
}

int PhotoList::rowOf(const QString &path) const
{
    const QList<int> rows = rowsOf(path);
    return rows.isEmpty() ? -1 : rows.first();
}

void PhotoList::insertPhotos(int root, int row, const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (list->count() > 0 && !isPhotoRow(0)) {
        // The placeholder gives way to the first photo.
        delete list->takeItem(0);
        row = 0;
    }
    // All rows in one insertion: one at a time, the list would lay itself out for each.
    QStringList names;
    names.reserve(paths.size());
    for (const QString &path : paths)
        names.append(ImageLoader::fileName(path));
    list->insertItems(row, names);
    for (int i = 0; i < paths.size(); ++i)
        list->item(row + i)->setData(PathRole, paths.at(i));
    // The start-up fill has its counts from the loader already.
    if (root >= 0) {
        rootRows[root] += int(paths.size());
        loader->addImages(paths);
        qCDebug(lcList, "%lld photos arrived at row %d", qint64(paths.size()), row);
        emit photosAdded();
    }
}

void PhotoList::removeRows(int row, int count)
{
    if (count <= 0 || !isPhotoRow(row))
        return;
    qCDebug(lcList, "%d rows left from row %d", count, row);
    list->model()->removeRows(row, count);
    showPlaceholderIfEmpty();
}

void PhotoList::setListed()
{
    if (listedAll)
        return;
    listedAll = true;
    qCDebug(lcList, "listed %d photos", list->count());
    showPlaceholderIfEmpty();
    // As the list's focus would have made it had the rows been there when the focus came.
    if (list->hasFocus() && !list->currentIndex().isValid() && isPhotoRow(0))
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                QItemSelectionModel::NoUpdate);
    emit listed();
}

void PhotoList::showPlaceholderIfEmpty()
{
    if (listedAll && list->count() == 0)
        list->addItem(new QListWidgetItem(Placeholder));
}

bool PhotoList::isThumbnail(const QVariant &decoration)
{
    return !decoration.value<QIcon>().isNull();
}

PhotoList::ThumbnailState PhotoList::thumbnailState(int row) const
{
    if (!isPhotoRow(row))
        return ThumbnailState::None;
    const QListWidgetItem *item = list->item(row);
    if (isThumbnail(item->data(Qt::DecorationRole)))
        return ThumbnailState::Shown;
    if (item->data(BrokenRole).toBool())
        return ThumbnailState::Broken;
    return loader->isMakingIcon(item->data(PathRole).toString()) ? ThumbnailState::Making
                                                                 : ThumbnailState::None;
}

void PhotoList::showThumbnail(const QString &path, const QIcon &icon)
{
    for (const int row : rowsOf(path)) {
        if (!isThumbnail(list->item(row)->data(Qt::DecorationRole)))
            showThumbnailAt(row, icon);
    }
}

void PhotoList::showThumbnailAt(int row, const QIcon &icon)
{
    if (QListWidgetItem *item = list->item(row))
        item->setData(Qt::DecorationRole, icon);
}

void PhotoList::markBroken(const QString &path)
{
    for (const int row : rowsOf(path)) {
        QListWidgetItem *item = list->item(row);
        if (!isThumbnail(item->data(Qt::DecorationRole)) && !item->data(BrokenRole).toBool())
            item->setData(BrokenRole, true);
    }
}

void PhotoList::clearThumbnails(const QStringList &paths)
{
    for (const QString &path : paths) {
        for (const int row : rowsOf(path)) {
            QListWidgetItem *item = list->item(row);
            item->setData(Qt::DecorationRole, QVariant());
            item->setData(BrokenRole, QVariant());
        }
    }
}

void PhotoList::follow(const PhotoChanges &changes)
{
    for (const bool arrival : {false, true}) {
        const QList<QStringList> &paths = arrival ? changes.arrived : changes.departed;
        for (int root = 0; root < paths.size() && root < rootRows.size(); ++root) {
            if (!paths.at(root).isEmpty())
                queue.append({root, arrival, paths.at(root)});
        }
    }
    if (!changes.removed.isEmpty())
        forgetCachedThumbnails(changes.removed);
    // Its own turn of the event loop: the watcher's slice that reported this may have been long.
    if (!sliceTimer.isActive())
        sliceTimer.start(0);
}

void PhotoList::applySlice()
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
        const int row = scanPosition(batch.root, path, &present);
        ++next;
        const int end = rootEnd(batch.root);
        if (!batch.arrival) {
            if (!present)
                continue;
            // The departures that are the rows below it, in order, leave with it.
            int count = 1;
            while (next < batch.paths.size() && count < MaxDepartureRun && row + count < end
                   && pathAt(row + count) == batch.paths.at(next)) {
                ++count;
                ++next;
            }
            removeRows(row, count);
            continue;
        }
        if (present)
            continue;
        // The arrivals that go before the same row, in order, come in one insertion.
        const qsizetype prefix = prefixLengths.at(batch.root);
        QStringList paths {path};
        const QString after = row < end ? pathAt(row) : QString();
        while (next < batch.paths.size() && paths.size() < MaxRun) {
            const QStringView key = QStringView(batch.paths.at(next)).mid(prefix);
            if (compareScanOrder(QStringView(paths.constLast()).mid(prefix), key) >= 0
                || (!after.isNull() && compareScanOrder(key, QStringView(after).mid(prefix)) >= 0))
                break;
            paths.append(batch.paths.at(next));
            ++next;
        }
        insertPhotos(batch.root, row, paths);
    }
    if (!queue.isEmpty()) {
        sliceTimer.start(0);
    } else {
        next = 0;
        if (firstScanDone)
            setListed();
    }
}

void PhotoList::refreshThumbnail(const QString &path)
{
    // The old entries go first (a fail entry made while the photo was half written among them),
    // then the rows ask for a thumbnail of the photo as it is now.
    QPointer<PhotoList> self(this);
    auto removal = runOnWorkers([path] { return removeCachedThumbnails(path); });
    removal.then(this, [self, path](int) {
        if (self)
            emit self->thumbnailsOutdated({path});
    });
}
