// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/photoreader.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPersistentModelIndex>
#include <QSize>
#include <QTimer>

#include <atomic>
#include <memory>

class ImageWidget;
class QListWidget;
class QListWidgetItem;
class QMainWindow;
class ThumbnailPixmapCache;

// The row step rows away from row in a list of count rows, or -1 past either end: the photo
// window does not wrap around.
int neighbourRow(int row, int step, int count);

// Walks the photo window through the list's rows: shows a row's photo in the window's ImageWidget,
// titles the window with its name and makes it the list's current row, so Back lands on it. The
// GUI thread never decodes nor waits for a decode: a row whose photo is not decoded yet shows its
// thumbnail (or nothing) at once, and its decode, on a worker, takes the thumbnail's place when it
// comes. Once the photo shown is decoded, the rows on either side are decoded ahead on workers,
// the one in the direction of travel first, and handed to the widget to draw beside the photo
// while a swipe moves it. A step away from a photo still decoding keeps its decode if that photo
// is a neighbour now, and drops it otherwise. When the row shown goes from the list, the one after
// it is shown (the one before at the end); with none left, the window closes.
class PhotoNavigator : public QObject
{
    Q_OBJECT

public:
    // Owned by window, whose central widget is view. A decode still running when the window goes
    // works on copies of its own and is dropped unseen; one not started yet never starts.
    PhotoNavigator(QListWidget *list, QMainWindow *window, ImageWidget *view);
    ~PhotoNavigator() override;

    // Where the rows' thumbnails keep their pixels: a thumbnail whose pixels left memory, or the
    // shared cache's for a row the thumbnail sequence has not reached, is fetched from there on its
    // worker and shown as the preview once it comes. Without it, only pixels in memory serve.
    void setThumbnails(std::shared_ptr<ThumbnailPixmapCache> pixmaps);

    // Shows row's photo fitted into deviceArea: at once when it is decoded ahead, else its preview
    // until its decode on a worker comes; enterFrom as in ImageWidget.
    void showRow(int row, const QSize &deviceArea, int enterFrom = 0);
    // Moves step rows on from the row shown, if there is one.
    void step(int step);
    // The row shown; invalid once it has gone from the list.
    QPersistentModelIndex shownRow() const { return shown; }

    // Whether the photo shown is decoded and handed to the widget, not only its preview.
    bool isShownDecoded() const { return shown.isValid() && !shownDecode.isStarted(); }
    // Whether the photos beside the one shown are decoded and handed to the widget (for
    // benchmarks and tests that wait on them).
    bool isAheadReady() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Side { Before, After };
    // The step from the photo shown to its neighbour on side.
    static int stepTo(Side side) { return side == Before ? -1 : 1; }

    struct Decode
    {
        QPersistentModelIndex row;
        QString path;
        QSize area;
        QFuture<FittedPhoto> photo;
        // Set when nothing will look at the result: a decode not begun yet then never begins.
        std::shared_ptr<std::atomic<bool>> dropped;

        bool matches(int row, const QString &path, const QSize &area) const;
        bool isStarted() const { return photo.isValid(); }
    };
    struct Ahead : Decode
    {
        bool handedOver = false;
    };

    QSize deviceArea() const;
    // early: hand the widget a progressive photo's earlier pictures (the photo shown's decode).
    Decode startDecode(int row, const QString &path, const QSize &area, bool early) const;
    static void drop(Decode &decode);
    QImage previewOf(QListWidgetItem *item) const;
    void shownDecoded();
    void shownEarlyPicture(int index);
    void thumbnailFetched(const QString &path);
    void keepAhead(Side side, int row, const QSize &area, bool start, Decode *spare);
    void keepBothAhead(int row, Side first, const QSize &area, Decode *spare = nullptr);
    void handOver(Side side);
    void rowsAboutToGo(int first, int last);
    void rowsGone(int first);

    QListWidget *listWidget;
    QMainWindow *photoWindow;
    ImageWidget *photoWidget;
    std::shared_ptr<ThumbnailPixmapCache> thumbnails;
    QPersistentModelIndex shown;
    // The shown row is among those being removed: once they are gone, a neighbour takes its place.
    bool shownRowGoing = false;
    // The way the user went last: its neighbour is decoded first.
    Side travel = After;

    // The decode of the photo shown, while its preview stands in for it.
    Decode shownDecode;
    QFutureWatcher<FittedPhoto> shownWatcher;
    Ahead ahead[2];
    QFutureWatcher<FittedPhoto> aheadWatchers[2];
    // The area changed: once it has settled, the neighbours are decoded again for it.
    QTimer areaSettle;
};
