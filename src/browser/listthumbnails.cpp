// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/listthumbnails.h"

#include "browser/photolist.h"
#include "browser/roles.h"
#include "browser/thumbnailicon.h"
#include "imagesource/thumbnailworkers.h"
#include "thumbnails/thumbnailsource.h"

#include <QEvent>
#include <QListWidget>
#include <QScrollBar>

namespace {

// A list not laid out yet has no rows at its top; it is looked at again this many times.
constexpr int LayoutRetries = 20;

} // namespace

ListThumbnails::ListThumbnails(PhotoList *photoList, ImageLoader *imageLoader, QWidget *shownIn,
                               const QSize &thumbnailSquare)
    : QObject(photoList)
    , photos(photoList)
    , list(photoList->widget())
    , loader(imageLoader)
    , window(shownIn)
    , square(thumbnailSquare)
{
    QAbstractItemModel *model = list->model();
    // Keeps the sequence's search on the same row as rows come and go.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                if (first < firstUnfilledRow)
                    firstUnfilledRow -= qMin(last, firstUnfilledRow - 1) - first + 1;
            });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int) {
                firstUnfilledRow = qMin(firstUnfilledRow, first);
            });
    // New photos (a card copied in) are rows like any other: those in view come first.
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListThumbnails::planSoon);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListThumbnails::planSoon);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ListThumbnails::planSoon);

    planTimer.setSingleShot(true);
    connect(&planTimer, &QTimer::timeout, this, &ListThumbnails::plan);
    settleTimer.setSingleShot(true);
    // A coarse timer may fire a little early, before a jump has rested JumpRestMs.
    settleTimer.setTimerType(Qt::PreciseTimer);
    connect(&settleTimer, &QTimer::timeout, this, &ListThumbnails::settleCheck);
    list->viewport()->installEventFilter(this);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ListThumbnails::scrolled);
    connect(loader->workers(), &ThumbnailWorkers::made, this, &ListThumbnails::made);
    planSoon();
}

// --- The sequence, from the top.

bool ListThumbnails::start()
{
    due = true;
    const QStringList paths = loader->imageList();
    if (paths.isEmpty())
        return false;
    started = true;
    list->setIconSize(square);
    requestedRow = photos->rowOf(paths.first());
    requestIcon(paths.first());
    return true;
}

void ListThumbnails::requestIcon(const QString &path)
{
    // Asked each time: the window may have moved to a screen of another pixel ratio.
    loader->setDevicePixelRatio(window->devicePixelRatioF());
    loader->loadIcon(path, square);
    pending = true;
}

void ListThumbnails::iconLoaded(const QString &path, const QPixmap &pixmap)
{
    pending = false;
    if (pixmap.isNull()) {
        // Its rows get the broken mark as the search for the next row passes them.
        failedIcons.insert(path);
    } else if (photos->pathAt(requestedRow) == path
               && photos->thumbnailState(requestedRow) != PhotoList::ThumbnailState::Shown) {
        photos->showThumbnailAt(requestedRow, listIcon(*loader, path, pixmap));
    } else {
        // The rows moved while it was made: the first of path's rows still without one.
        for (const int row : photos->rowsOf(path)) {
            if (photos->thumbnailState(row) != PhotoList::ThumbnailState::Shown) {
                photos->showThumbnailAt(row, listIcon(*loader, path, pixmap));
                break;
            }
        }
    }
    requestNext();
}

void ListThumbnails::requestNext()
{
    requestedRow = rowToRequest();
    if (requestedRow >= 0)
        requestIcon(photos->pathAt(requestedRow));
}

int ListThumbnails::rowToRequest()
{
    for (; firstUnfilledRow < list->count(); ++firstUnfilledRow) {
        const PhotoList::ThumbnailState state = photos->thumbnailState(firstUnfilledRow);
        if (state == PhotoList::ThumbnailState::Shown)
            continue;
        const QString path = photos->pathAt(firstUnfilledRow);
        if (!failedIcons.contains(path))
            return firstUnfilledRow;
        if (state != PhotoList::ThumbnailState::Broken)
            photos->markBroken(path);
    }
    return -1;
}

void ListThumbnails::resume()
{
    // New rows join the sequence by its rule, also after it had ended; before it began, or while
    // a request awaits its answer, nothing is asked.
    if (due && started && !pending)
        requestNext();
}

void ListThumbnails::forget(const QStringList &paths)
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

// --- The rows in view, first.

bool ListThumbnails::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the viewport only; asking the list for it here would reach into a list
    // already half destroyed when its children go.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        planSoon();
    return QObject::eventFilter(watched, event);
}

void ListThumbnails::planSoon()
{
    // While the list moves, its settle check plans once it comes to rest; a view that has not
    // moved since the check began (a jump, its rows found missing from the cache) goes on now.
    if (flinging || (settleTimer.isActive() && topRowInView() != settleFrom))
        return;
    retries = 0;
    planTimer.start(0);
}

void ListThumbnails::scrolled(int value)
{
    if (!loader)
        return;
    if (value != lastValue)
        downwards = value > lastValue;
    lastValue = value;
    const int previousTop = topRow;
    topRow = topRowInView();
    sinceScroll.start();
    // What waited for the rows that were in view is no longer wanted.
    loader->workers()->setWanted({}, QSize());
    planTimer.stop();
    if (!settleTimer.isActive()) {
        settleFrom = topRow;
        settleTimer.start(SettleMs);
        // From rest, one step may be a jump, answered at once; if it is a fling's first frame,
        // its next one drops what has not begun, so no more than a few photos are started.
        plan();
    } else if (qAbs(topRow - previousTop) > rowsInView()) {
        // A jump while the list moved (a drag of the scroll bar is a run of them): its rows are
        // asked for once it has rested a moment, not a whole settle time later, and a drag that
        // goes on begins nothing for the rows it passes.
        settleTimer.start(JumpRestMs);
    }
}

int ListThumbnails::rowsInView() const
{
    return bottomRowInView() - topRowInView() + 1;
}

int ListThumbnails::bottomRowInView() const
{
    // Rows that end above the viewport's foot leave it empty below them: the last row then.
    const QModelIndex bottom = list->indexAt(QPoint(0, list->viewport()->height() - 1));
    return bottom.isValid() ? bottom.row() : list->count() - 1;
}

int ListThumbnails::topRowInView() const
{
    const QModelIndex top = list->indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() : 0;
}

void ListThumbnails::settleCheck()
{
    if (!loader)
        return;
    // Moving more than a couple of rows in a settle time is a fling, unless it has stopped since:
    // look again later.
    if (qAbs(topRow - settleFrom) > 2 && sinceScroll.elapsed() < JumpRestMs) {
        flinging = true;
        settleFrom = topRow;
        settleTimer.start(SettleMs);
        return;
    }
    flinging = false;
    retries = 0;
    plan();
}

void ListThumbnails::plan()
{
    if (!loader)
        return;
    ThumbnailWorkers *workers = loader->workers();
    if (!list->isVisible() || photos->isEmpty()) {
        workers->setWanted({}, QSize());
        return;
    }
    const QModelIndex top = list->indexAt(QPoint(0, 0));
    if (!top.isValid()) {
        if (retries++ < LayoutRetries)
            planTimer.start(10);
        return;
    }
    const int first = top.row();
    const int last = bottomRowInView();
    const int screen = last - first + 1;

    // The rows in view top to bottom, then a screen ahead, nearest first.
    QList<int> rows;
    for (int row = first; row <= last; ++row)
        rows << row;
    if (downwards) {
        for (int row = last + 1; row < qMin(list->count(), last + 1 + screen); ++row)
            rows << row;
    } else {
        for (int row = first - 1; row >= qMax(0, first - screen); --row)
            rows << row;
    }

    const qreal ratio = list->devicePixelRatioF();
    loader->setDevicePixelRatio(ratio);
    QStringList make;
    QHash<QString, int> nowAsked;
    for (int row : std::as_const(rows)) {
        const QString path = photos->pathAt(row);
        // Being made (for an earlier plan, or as the sequence's request) it is still wanted: the
        // queue makes it once, and the row shows it when it comes rather than at the sequence's
        // time.
        const PhotoList::ThumbnailState state = photos->thumbnailState(row);
        if (nowAsked.contains(path) || state == PhotoList::ThumbnailState::Shown
            || state == PhotoList::ThumbnailState::Broken)
            continue;
        make << path;
        nowAsked.insert(path, row);
    }
    // What runs for a plan before arrives all the same.
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        if (!nowAsked.contains(it.key()) && workers->isRunning(it.key()))
            nowAsked.insert(it.key(), it.value());
    }
    asked = nowAsked;
    workers->setWanted(make, deviceBox(square, ratio));
}

void ListThumbnails::made(const QString &path, const QImage &image, bool fetchable)
{
    const auto found = asked.constFind(path);
    if (found == asked.cend())
        return; // the sequence's, which it shows when its time comes
    const int row = found.value();
    asked.erase(found);
    if (image.isNull()) {
        photos->markBroken(path);
        return;
    }
    // Sized as the sequence sizes it when it starts, which may be later than this.
    if (list->iconSize() != square)
        list->setIconSize(square);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(loader->devicePixelRatio());
    const QIcon icon = listIcon(loader->pixmapCache(), path, pixmap, fetchable);
    if (photos->pathAt(row) == path
        && photos->thumbnailState(row) != PhotoList::ThumbnailState::Shown)
        photos->showThumbnailAt(row, icon);
    else
        photos->showThumbnail(path, icon);
}
