// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/photonavigator.h"

#include "browser/roles.h"
#include "decode/decodebudget.h"
#include "decode/inputlimits.h"
#include "decode/memoryrelease.h"
#include "decode/progressivefitted.h"
#include "decode/workerpool.h"
#include "files/filereading.h"
#include "imageview/imagewidget.h"
#include "imageview/photowindowlog.h"
#include "thumbnails/guithread.h"
#include "thumbnails/thumbnailpixmapcache.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QListWidget>
#include <QMainWindow>
#include <QPromise>
#include <QtConcurrent/qtconcurrenttask.h>

#include <utility>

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
// Enough of a file's start for its frame header behind the EXIF and colour-profile segments.
constexpr qint64 HeadBytes = 1024 * 1024;

// The photo window's decode of a row, opening or stepping: on a worker, always. Its result is the
// promise's last; with early, a progressive photo's earlier pictures come before it, marked so.
void decodeForWindow(QPromise<FittedPhoto> &promise, const QString &path, const QSize &deviceArea,
                     const std::shared_ptr<std::atomic<bool>> &dropped, bool early)
{
    checkOffGuiThread("photo decode");
    const PhotoWindowTiming timing("photo decoded (worker)");
    if (dropped->load()) {
        promise.addResult(FittedPhoto());
        return;
    }
    // The frame header near the file's start tells the decode's cost: a big one waits for its
    // turn before the rest is read, so a waiting decode holds no file's bytes meanwhile.
    bool whole = false;
    const QByteArray head = readRegularFileStart(path, Limits::MaxFileSize, HeadBytes, &whole);
    const BigDecodeTurn turn(decoderWorkingBytes(head), dropped.get());
    if (!turn.isHeld()) {
        promise.addResult(FittedPhoto());
        return;
    }
    const QByteArray data = whole ? head : readRegularFile(path, Limits::MaxFileSize);
    const auto wanted = [&] { return !dropped->load() && !promise.isCanceled(); };
    EarlyPicture picture;
    if (early) {
        picture = [&](const QImage &image) {
            FittedPhoto partial;
            partial.image = pixmapReady(image);
            partial.early = true;
            promise.addResult(std::move(partial));
        };
    }
    FittedPhoto photo = decodeFittedOnce(data, deviceArea, picture, wanted);
    // In the format a pixmap keeps as it is, so the GUI thread only wraps it.
    photo.image = pixmapReady(std::move(photo.image));
    promise.addResult(std::move(photo));
}

// The decode's own result, after any earlier pictures; an empty photo when it gave none.
FittedPhoto finalPhoto(const QFuture<FittedPhoto> &future)
{
    const int count = future.resultCount();
    return count > 0 ? future.resultAt(count - 1) : FittedPhoto();
}

} // namespace

bool PhotoNavigator::Decode::matches(int atRow, const QString &atPath, const QSize &atArea) const
{
    return row.isValid() && row.row() == atRow && path == atPath && area == atArea;
}

PhotoNavigator::PhotoNavigator(QListWidget *list, QMainWindow *window, ImageWidget *view)
    : QObject(window)
    , listWidget(list)
    , photoWindow(window)
    , photoWidget(view)
{
    markGuiThread();
    connect(view, &ImageWidget::stepRequested, this, &PhotoNavigator::step);
    connect(&shownWatcher, &QFutureWatcherBase::finished, this, &PhotoNavigator::shownDecoded);
    connect(&shownWatcher, &QFutureWatcherBase::resultReadyAt, this,
            &PhotoNavigator::shownEarlyPicture);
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
            keepBothAhead(shown.row(), travel, deviceArea());
    });
    view->installEventFilter(this);
}

PhotoNavigator::~PhotoNavigator()
{
    drop(shownDecode);
    for (Ahead &side : ahead)
        drop(side);
    // The window's pixels go with it.
    releaseFreedMemory();
}

void PhotoNavigator::setThumbnails(std::shared_ptr<ThumbnailPixmapCache> pixmaps)
{
    if (thumbnails)
        disconnect(thumbnails.get(), nullptr, this, nullptr);
    thumbnails = std::move(pixmaps);
    if (thumbnails) {
        connect(thumbnails.get(), &ThumbnailPixmapCache::fetched, this,
                [this](const QString &path, int) { thumbnailFetched(path); });
    }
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
        if (!side.row.isValid())
            continue;
        if (!side.isStarted() || !side.handedOver || side.area != deviceArea())
            return false;
        any = true;
    }
    return any;
}

PhotoNavigator::Decode PhotoNavigator::startDecode(int row, const QString &path, const QSize &area,
                                                   bool early) const
{
    qCDebug(lcPhotoWindow, "decode of row %d for %dx%d asked for", row, area.width(),
            area.height());
    Decode decode;
    decode.row = QPersistentModelIndex(listWidget->model()->index(row, 0));
    decode.path = path;
    decode.area = area;
    decode.dropped = std::make_shared<std::atomic<bool>>(false);
    decode.photo = QtConcurrent::task([path, area, dropped = decode.dropped,
                                       early](QPromise<FittedPhoto> &promise) {
                       enterWorkerThread();
                       decodeForWindow(promise, path, area, dropped, early);
                   })
                           .onThreadPool(*workerPool())
                           .withPriority(WorkGroup::Photo)
                           .spawn();
    return decode;
}

void PhotoNavigator::drop(Decode &decode)
{
    if (decode.dropped)
        decode.dropped->store(true);
    // One still queued in the pool is never run.
    if (decode.photo.isValid() && !decode.photo.isFinished())
        decode.photo.cancel();
    decode = Decode();
}

QImage PhotoNavigator::previewOf(QListWidgetItem *item) const
{
    const double ratio = photoWidget->devicePixelRatioF();
    const QSize box = (QSizeF(listWidget->iconSize()) * ratio).toSize();
    const QIcon icon = item->data(Qt::DecorationRole).value<QIcon>();
    QPixmap pixmap;
    if (!icon.isNull()) {
        // The icon's own pixels, unscaled: a thumbnail's handle asks the shared pixels for them,
        // which fetch them on their worker when they left memory.
        QSize largest;
        for (const QSize &size : icon.availableSizes()) {
            if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
                largest = size;
        }
        if (largest.isEmpty())
            largest = box;
        pixmap = icon.pixmap(largest, 1.0);
    } else if (thumbnails && !item->data(BrokenRole).toBool()) {
        // A row the thumbnail sequence has not reached shows what the shared cache holds, as the
        // list does.
        pixmap = thumbnails->preview(item->data(PathRole).toString(), box, ratio);
    }
    return pixmap.toImage();
}

void PhotoNavigator::showRow(int row, const QSize &area, int enterFrom)
{
    const PhotoWindowTiming timing("row shown");
    QListWidgetItem *item = listWidget->item(row);
    if (!item)
        return;
    const QString path = item->data(PathRole).toString();
    if (enterFrom != 0)
        travel = enterFrom < 0 ? Before : After;

    // The photo shown until now, if its decode has not come yet, may be a neighbour's now.
    Decode previous = std::exchange(shownDecode, Decode());
    shownWatcher.setFuture(QFuture<FittedPhoto>());

    FittedPhoto photo;
    bool decoded = false;
    for (Side side : {Before, After}) {
        Ahead &kept = ahead[side];
        if (!kept.isStarted() || !kept.matches(row, path, area))
            continue;
        if (kept.photo.isFinished()) {
            photo = finalPhoto(kept.photo);
            decoded = true;
        } else {
            shownDecode = kept;
        }
        kept = Ahead();
        aheadWatchers[side].setFuture(QFuture<FittedPhoto>());
        break;
    }
    if (!decoded && !shownDecode.isStarted() && previous.isStarted()
        && previous.matches(row, path, area))
        shownDecode = std::exchange(previous, Decode());
    // Asked before the decode starts, so pixels to fetch are on their way first.
    const QImage preview = decoded ? QImage() : previewOf(item);
    if (!decoded && !shownDecode.isStarted())
        shownDecode = startDecode(row, path, area, true);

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
    if (decoded) {
        photoWidget->setPhoto(photo, enterFrom);
    } else {
        photoWidget->setPreview(preview, enterFrom);
        shownWatcher.setFuture(shownDecode.photo);
    }

    // The neighbours' decodes wait for this one's, which the user is looking at.
    keepBothAhead(row, travel, area, &previous);
    drop(previous);
}

void PhotoNavigator::shownDecoded()
{
    if (!shownDecode.isStarted() || !shownDecode.photo.isFinished())
        return;
    const PhotoWindowTiming timing("shown decode arrived");
    const FittedPhoto photo = finalPhoto(shownDecode.photo);
    shownDecode = Decode();
    shownWatcher.setFuture(QFuture<FittedPhoto>());
    photoWidget->setDecodedPhoto(photo);
    if (shown.isValid())
        keepBothAhead(shown.row(), travel, deviceArea());
    releaseFreedMemory();
}

void PhotoNavigator::shownEarlyPicture(int index)
{
    if (!shownDecode.isStarted() || index >= shownDecode.photo.resultCount())
        return;
    const FittedPhoto picture = shownDecode.photo.resultAt(index);
    if (picture.early && !picture.image.isNull())
        photoWidget->setEarlyPicture(picture.image);
}

void PhotoNavigator::thumbnailFetched(const QString &path)
{
    if (!shown.isValid())
        return;
    if (photoWidget->isPreview() && shown.data(PathRole).toString() == path) {
        if (QListWidgetItem *item = listWidget->item(shown.row()))
            photoWidget->refreshPreview(previewOf(item));
    }
    for (Side side : {Before, After}) {
        const Ahead &kept = ahead[side];
        if (kept.handedOver || !kept.row.isValid() || kept.path != path)
            continue;
        if (QListWidgetItem *item = listWidget->item(kept.row.row()))
            photoWidget->setNeighbourImage(stepTo(side), previewOf(item));
    }
}

void PhotoNavigator::keepBothAhead(int row, Side first, const QSize &area, Decode *spare)
{
    const int count = listWidget->count();
    const bool start = isShownDecoded();
    for (const Side side : {first, first == Before ? After : Before})
        keepAhead(side, neighbourRow(row, stepTo(side), count), area, start, spare);
}

void PhotoNavigator::step(int step)
{
    const int row = shown.isValid() ? shown.row() : listWidget->currentRow();
    const int next = neighbourRow(row, step, listWidget->count());
    if (next < 0)
        return;
    showRow(next, deviceArea(), step);
}

void PhotoNavigator::keepAhead(Side side, int row, const QSize &area, bool start, Decode *spare)
{
    Ahead &kept = ahead[side];
    QListWidgetItem *item = row >= 0 ? listWidget->item(row) : nullptr;
    const QString path = item ? item->data(PathRole).toString() : QString();
    if (!item || !kept.matches(row, path, area)) {
        drop(kept);
        kept = Ahead();
        aheadWatchers[side].setFuture(QFuture<FittedPhoto>());
        if (!item)
            return;
        kept.row = QPersistentModelIndex(listWidget->model()->index(row, 0));
        kept.path = path;
        kept.area = area;
    }
    if (kept.isStarted()) {
        // Still the neighbour on this side (a row beside it went): the widget dropped its
        // neighbours with the photo it was given, so it gets this one again.
        kept.handedOver = false;
    } else if (spare && spare->isStarted() && spare->matches(row, path, area)) {
        // The photo just left, still decoding: it is this side's neighbour now.
        static_cast<Decode &>(kept) = std::exchange(*spare, Decode());
        aheadWatchers[side].setFuture(kept.photo);
    } else if (start) {
        static_cast<Decode &>(kept) = startDecode(row, path, area, false);
        aheadWatchers[side].setFuture(kept.photo);
    }
    if (kept.isStarted() && kept.photo.isFinished()) {
        handOver(side);
        return;
    }
    // Until its decode comes, a swipe shows its thumbnail beside the photo.
    photoWidget->setNeighbourImage(stepTo(side), previewOf(item));
}

void PhotoNavigator::handOver(Side side)
{
    Ahead &kept = ahead[side];
    if (!kept.isStarted() || !kept.photo.isFinished() || kept.handedOver)
        return;
    kept.handedOver = true;
    const QImage image = finalPhoto(kept.photo).image;
    // A photo that cannot be decoded has nothing to show beside: not even its thumbnail.
    photoWidget->setNeighbourImage(stepTo(side), image);
    releaseFreedMemory();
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
