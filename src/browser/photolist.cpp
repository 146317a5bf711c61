// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/photolist.h"

#include "browser/listlog.h"
#include "browser/roles.h"
#include "imagesource/imageloader.h"
#include "imagesource/listedits.h"
#include "imagesource/thumbnailworkers.h"

#include <QIcon>
#include <QItemSelectionModel>
#include <QListWidget>

const QString PhotoList::Placeholder = QStringLiteral("No images found!");

PhotoList::PhotoList(QListWidget *listWidget, ImageLoader *imageLoader, bool listed,
                     QObject *parent)
    : QObject(parent)
    , list(listWidget)
    , loader(imageLoader)
    , listedAll(listed)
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

    const QStringList paths = loader->imageList();
    insertPhotos(-1, 0, paths);
    showPlaceholderIfEmpty();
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

bool PhotoList::showThumbnail(const QString &path, const QIcon &icon)
{
    bool shown = false;
    for (const int row : rowsOf(path)) {
        if (!isThumbnail(list->item(row)->data(Qt::DecorationRole))) {
            showThumbnailAt(row, icon);
            shown = true;
        }
    }
    return shown;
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
        if (!isThumbnail(list->item(row)->data(Qt::DecorationRole))
            && !item->data(BrokenRole).toBool())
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
