// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/thumbnailsequence.h"

#include "browser/roles.h"
#include "browser/thumbnailicon.h"
#include "imagesource/imageloader.h"
#include "thumbnails/thumbnailpixmapcache.h"

#include <QIcon>
#include <QListWidget>

namespace {

bool hasThumbnail(const QListWidgetItem *item)
{
    return !item->data(Qt::DecorationRole).value<QIcon>().isNull();
}

} // namespace

ThumbnailSequence::ThumbnailSequence(QListWidget *listWidget, ImageLoader *imageLoader,
                                     QWidget *shownIn, const QSize &size)
    : QObject(listWidget)
    , list(listWidget)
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
    } else {
        // Rows above firstUnfilledRow all have a thumbnail already, or a path that failed and so
        // cannot be the one just decoded.
        for (int row = firstUnfilledRow; row < list->count(); ++row) {
            QListWidgetItem *item = list->item(row);
            if (item->data(PathRole).toString() == path && !hasThumbnail(item)) {
                item->setData(Qt::DecorationRole, listIcon(*loader, path, pixmap));
                break;
            }
        }
    }

    const int next = rowToRequest();
    if (next >= 0)
        requestIcon(list->item(next)->data(PathRole).toString());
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
            item->setData(BrokenRole, true);
    }
    return -1;
}

void ThumbnailSequence::resume()
{
    // New rows join the sequence by its rule, also after it had ended; before it began, or while
    // a request awaits its answer, nothing is asked.
    if (!due || !started || pending)
        return;
    const int next = rowToRequest();
    if (next >= 0)
        requestIcon(list->item(next)->data(PathRole).toString());
}

void ThumbnailSequence::forget(const QStringList &paths)
{
    for (const QString &path : paths) {
        failedIcons.remove(path);
        // Pixels held of the photo as it was must not be handed over as its new thumbnail.
        loader->pixmapCache()->remove(path);
    }
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        if (!paths.contains(item->data(PathRole).toString()))
            continue;
        item->setData(Qt::DecorationRole, QVariant());
        item->setData(BrokenRole, QVariant());
        firstUnfilledRow = qMin(firstUnfilledRow, row);
    }
}
