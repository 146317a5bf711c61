// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/photonavigator.h"

#include "browser/mainwindow.h"
#include "decode/limits.h"
#include "files/filereading.h"
#include "imagesource/imageloader.h"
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
    , list(list)
    , window(window)
    , view(view)
{
    connect(view, &ImageWidget::stepRequested, this, &PhotoNavigator::step);
}

QSize PhotoNavigator::deviceArea() const
{
    return (QSizeF(view->size()) * view->devicePixelRatioF()).toSize();
}

bool PhotoNavigator::isAheadReady() const
{
    return ahead.photo.isValid() && ahead.photo.isFinished();
}

void PhotoNavigator::showRow(int row, const QSize &area, int enterFrom)
{
    QListWidgetItem *item = list->item(row);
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

    shown = QPersistentModelIndex(list->model()->index(row, 0));
    // Current without being selected, as after a tap that opened it.
    list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    list->clearSelection();
    list->scrollToItem(item);
    window->setWindowTitle(item->data(Qt::DisplayRole).toString());
    // For a screen reader: which photo, and where it stands (each tells it as it changes).
    view->setAccessibleName(item->data(Qt::DisplayRole).toString());
    view->setAccessibleDescription(QStringLiteral("%1 of %2").arg(row + 1).arg(list->count()));
    view->setNeighbours(neighbourRow(row, -1, list->count()) >= 0,
                        neighbourRow(row, 1, list->count()) >= 0);
    view->setPhoto(photo, enterFrom);

    // Users mostly go on the way they went; at the start, that is forward.
    const int next = neighbourRow(row, enterFrom < 0 ? -1 : 1, list->count());
    if (next >= 0)
        decodeAhead(next, area);
}

void PhotoNavigator::step(int step)
{
    const int row = shown.isValid() ? shown.row() : list->currentRow();
    const int next = neighbourRow(row, step, list->count());
    if (next < 0)
        return;
    showRow(next, deviceArea(), step);
}

void PhotoNavigator::decodeAhead(int row, const QSize &area)
{
    QListWidgetItem *item = list->item(row);
    const QString path = item->data(PathRole).toString();
    ahead.row = QPersistentModelIndex(list->model()->index(row, 0));
    ahead.path = path;
    ahead.area = area;
    ahead.photo = QtConcurrent::run(readFitted, path, area);
}
