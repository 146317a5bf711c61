// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/thumbnailsequence.h"

#include "browser/photolist.h"
#include "browser/roles.h"
#include "browser/thumbnailicon.h"
#include "imagesource/imageloader.h"

#include <QIcon>
#include <QListWidget>

namespace {

bool hasThumbnail(const QListWidgetItem *item)
{
    return PhotoList::isThumbnail(item->data(Qt::DecorationRole));
}

} // namespace

ThumbnailSequence::ThumbnailSequence(PhotoList *photoList, ImageLoader *imageLoader,
                                     QWidget *shownIn, const QSize &size)
    : QObject(photoList)
    , photos(photoList)
    , list(photoList->widget())
    , loader(imageLoader)
    , window(shownIn)
    , thumbnailSize(size)
{
    // Keeps the search position on the same row as rows come and go.
    connect(list->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                if (first < firstUnfilledRow)
                    firstUnfilledRow -= qMin(last, firstUnfilledRow - 1) - first + 1;
            });
    connect(list->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int) {
                firstUnfilledRow = qMin(firstUnfilledRow, first);
            });
}

bool ThumbnailSequence::start()
{
    due = true;
    const QStringList paths = loader->imageList();
    if (paths.isEmpty())
        return false;
    started = true;
    list->setIconSize(thumbnailSize);
    requestedRow = photos->rowOf(paths.first());
    requestIcon(paths.first());
    return true;
}

void ThumbnailSequence::requestIcon(const QString &path)
{
    // Asked each time: the window may have moved to a screen of another pixel ratio.
    loader->setDevicePixelRatio(window->devicePixelRatioF());
    loader->loadIcon(path, thumbnailSize);
    pending = true;
}

void ThumbnailSequence::iconLoaded(const QString &path, const QPixmap &pixmap)
{
    pending = false;
    if (pixmap.isNull()) {
        // Its rows get the broken mark as the search for the next row passes them.
        failedIcons.insert(path);
    } else if (const QListWidgetItem *asked = list->item(requestedRow);
               asked && asked->data(PathRole).toString() == path && !hasThumbnail(asked)) {
        photos->showThumbnailAt(requestedRow, listIcon(*loader, path, pixmap));
    } else {
        // The rows moved while it was made: the first of path's rows still without one.
        for (const int row : photos->rowsOf(path)) {
            if (!hasThumbnail(list->item(row))) {
                photos->showThumbnailAt(row, listIcon(*loader, path, pixmap));
                break;
            }
        }
    }
    requestNext();
}

void ThumbnailSequence::requestNext()
{
    requestedRow = rowToRequest();
    if (requestedRow >= 0)
        requestIcon(photos->pathAt(requestedRow));
}

int ThumbnailSequence::rowToRequest()
{
    for (; firstUnfilledRow < list->count(); ++firstUnfilledRow) {
        QListWidgetItem *item = list->item(firstUnfilledRow);
        if (hasThumbnail(item))
            continue;
        if (!failedIcons.contains(item->data(PathRole).toString()))
            return firstUnfilledRow;
        if (!item->data(BrokenRole).toBool())
            photos->markBroken(item->data(PathRole).toString());
    }
    return -1;
}

void ThumbnailSequence::resume()
{
    // New rows join the sequence by its rule, also after it had ended; before it began, or while
    // a request awaits its answer, nothing is asked.
    if (!due || !started || pending)
        return;
    requestNext();
}

void ThumbnailSequence::forget(const QStringList &paths)
{
    for (const QString &path : paths) {
        failedIcons.remove(path);
        // Nothing made of the photo as it was, held or on its way, is handed over as its new one.
        loader->forgetIcon(path);
        for (const int row : photos->rowsOf(path))
            firstUnfilledRow = qMin(firstUnfilledRow, row);
    }
    photos->clearThumbnails(paths);
}
