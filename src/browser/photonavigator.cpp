// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/photonavigator.h"

#include "browser/roles.h"
#include "decode/inputlimits.h"
#include "files/filereading.h"
#include "imageview/imagewidget.h"

#include <QEvent>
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

// A window being laid out or turned resizes its photo several times in a row.
constexpr int AreaSettleDelay = 100;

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
    for (Side side : {Before, After}) {
        connect(&aheadWatchers[side], &QFutureWatcherBase::finished, this,
                [this, side] { handOver(side); });
    }
    connect(list->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { rowsAboutToGo(first, last); });
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int) { rowsGone(first); });

    areaSettle.setSingleShot(true);
    areaSettle.setInterval(AreaSettleDelay);
    connect(&areaSettle, &QTimer::timeout, this, [this] {
        if (shown.isValid())
            keepBothAhead(shown.row(), After, deviceArea());
    });
    view->installEventFilter(this);
}

bool PhotoNavigator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == photoWidget && event->type() == QEvent::Resize)
        areaSettle.start();
    return QObject::eventFilter(watched, event);
}

QSize PhotoNavigator::deviceArea() const
{
    return (QSizeF(photoWidget->size()) * photoWidget->devicePixelRatioF()).toSize();
}

bool PhotoNavigator::isAheadReady() const
{
    bool any = false;
    for (const Ahead &side : ahead) {
        if (!side.photo.isValid())
            continue;
        if (!side.handedOver || side.area != deviceArea())
            return false;
        any = true;
    }
    return any;
}

void PhotoNavigator::showRow(int row, const QSize &area, int enterFrom)
{
    QListWidgetItem *item = listWidget->item(row);
    if (!item)
        return;
    const QString path = item->data(PathRole).toString();
    FittedPhoto photo;
    bool decoded = false;
    for (const Ahead &side : ahead) {
        if (side.photo.isValid() && side.row.isValid() && side.row.row() == row && side.path == path
            && side.area == area) {
            photo = side.photo
                            .result(); // waits, if it is still decoding: it would take as long now
            decoded = true;
            break;
        }
    }
    if (!decoded)
        photo = readFitted(path, area);

    shown = QPersistentModelIndex(listWidget->model()->index(row, 0));
    // Current without being selected, as after a tap that opened it.
    listWidget->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    listWidget->clearSelection();
    listWidget->scrollToItem(item);
    photoWindow->setWindowTitle(item->data(Qt::DisplayRole).toString());
    // For a screen reader: which photo, and where it stands (each tells it as it changes).
    photoWidget->setAccessibleName(item->data(Qt::DisplayRole).toString());
    photoWidget->setAccessibleDescription(
            QStringLiteral("%1 of %2").arg(row + 1).arg(listWidget->count()));
    photoWidget->setNeighbours(neighbourRow(row, -1, listWidget->count()) >= 0,
                               neighbourRow(row, 1, listWidget->count()) >= 0);
    photoWidget->setPhoto(photo, enterFrom);

    // Users mostly go on the way they went; at the start, that is forward.
    keepBothAhead(row, enterFrom < 0 ? Before : After, area);
}

void PhotoNavigator::keepBothAhead(int row, Side first, const QSize &area)
{
    const int count = listWidget->count();
    keepAhead(first, neighbourRow(row, first == Before ? -1 : 1, count), area);
    const Side second = first == Before ? After : Before;
    keepAhead(second, neighbourRow(row, second == Before ? -1 : 1, count), area);
}

void PhotoNavigator::step(int step)
{
    const int row = shown.isValid() ? shown.row() : listWidget->currentRow();
    const int next = neighbourRow(row, step, listWidget->count());
    if (next < 0)
        return;
    showRow(next, deviceArea(), step);
}

void PhotoNavigator::keepAhead(Side side, int row, const QSize &area)
{
    Ahead &kept = ahead[side];
    QListWidgetItem *item = row >= 0 ? listWidget->item(row) : nullptr;
    if (!item) {
        kept = Ahead();
        aheadWatchers[side].setFuture(QFuture<FittedPhoto>());
        return;
    }
    const QString path = item->data(PathRole).toString();
    if (kept.photo.isValid() && kept.row.isValid() && kept.row.row() == row && kept.path == path
        && kept.area == area) {
        // Still the neighbour on this side (a row beside it went): the widget dropped its
        // neighbours with the photo it was given, so it gets this one again.
        kept.handedOver = false;
        if (kept.photo.isFinished())
            handOver(side);
        return;
    }
    kept.row = QPersistentModelIndex(listWidget->model()->index(row, 0));
    kept.path = path;
    kept.area = area;
    kept.handedOver = false;
    kept.photo = QtConcurrent::run(readFitted, path, area);
    aheadWatchers[side].setFuture(kept.photo);
}

void PhotoNavigator::handOver(Side side)
{
    Ahead &kept = ahead[side];
    if (!kept.photo.isValid() || !kept.photo.isFinished() || kept.handedOver)
        return;
    kept.handedOver = true;
    photoWidget->setNeighbourImage(side == Before ? -1 : 1, kept.photo.result().image);
}

void PhotoNavigator::rowsAboutToGo(int first, int last)
{
    shownRowGoing = shown.isValid() && shown.row() >= first && shown.row() <= last;
}

void PhotoNavigator::rowsGone(int first)
{
    if (!shownRowGoing)
        return;
    shownRowGoing = false;
    const int count = listWidget->count();
    if (count == 0) {
        photoWindow->close();
        return;
    }
    // The row after the one that went has taken its number; at the end, the one before.
    if (first < count)
        showRow(first, deviceArea(), 1);
    else
        showRow(count - 1, deviceArea(), -1);
}
