// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/photonavigator.h"

#include "browser/roles.h"
#include "decode/limits.h"
#include "files/filereading.h"
#include "imageview/imagewidget.h"

#include <QListWidget>
#include <QMainWindow>
#include <QtConcurrent/QtConcurrentRun>

int neighbourRow(int row, int step, int count)
{
    if (row < 0 || row >= count)
        return -1;
    const int next = row + step;
    return next >= 0 && next < count ? next : -1;
}

namespace {

FittedPhoto readFitted(const QString &path, const QSize &deviceArea)
{
    return decodeFitted(readRegularFile(path, Limits::MaxFileSize), deviceArea);
}

} // namespace

PhotoNavigator::PhotoNavigator(QListWidget *list, QMainWindow *window, ImageWidget *view)
    : QObject(window)
    , listWidget(list)
    , photoWindow(window)
    , photoWidget(view)
{
    connect(view, &ImageWidget::stepRequested, this, &PhotoNavigator::step);
}

QSize PhotoNavigator::deviceArea() const
{
    return (QSizeF(photoWidget->size()) * photoWidget->devicePixelRatioF()).toSize();
}

bool PhotoNavigator::isAheadReady() const
{
    return ahead.photo.isValid() && ahead.photo.isFinished();
}

void PhotoNavigator::showRow(int row, const QSize &area, int enterFrom)
{
    QListWidgetItem *item = listWidget->item(row);
    if (!item)
        return;
    const QString path = item->data(PathRole).toString();
    FittedPhoto photo;
    if (ahead.photo.isValid() && ahead.row.isValid() && ahead.row.row() == row && ahead.path == path
        && ahead.area == area) {
        photo = ahead.photo.result(); // waits, if it is still decoding: it would take as long now
    } else {
        photo = readFitted(path, area);
    }
    ahead = Ahead();

    shown = QPersistentModelIndex(listWidget->model()->index(row, 0));
    // Current without being selected, as after a tap that opened it.
    listWidget->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    listWidget->clearSelection();
    listWidget->scrollToItem(item);
    photoWindow->setWindowTitle(item->data(Qt::DisplayRole).toString());
    photoWidget->setNeighbours(neighbourRow(row, -1, listWidget->count()) >= 0,
                               neighbourRow(row, 1, listWidget->count()) >= 0);
    photoWidget->setPhoto(photo, enterFrom);

    // Users mostly go on the way they went; at the start, that is forward.
    const int next = neighbourRow(row, enterFrom < 0 ? -1 : 1, listWidget->count());
    if (next >= 0)
        decodeAhead(next, area);
}

void PhotoNavigator::step(int step)
{
    const int row = shown.isValid() ? shown.row() : listWidget->currentRow();
    const int next = neighbourRow(row, step, listWidget->count());
    if (next < 0)
        return;
    showRow(next, deviceArea(), step);
}

void PhotoNavigator::decodeAhead(int row, const QSize &area)
{
    QListWidgetItem *item = listWidget->item(row);
    const QString path = item->data(PathRole).toString();
    ahead.row = QPersistentModelIndex(listWidget->model()->index(row, 0));
    ahead.path = path;
    ahead.area = area;
    ahead.photo = QtConcurrent::run(readFitted, path, area);
}
