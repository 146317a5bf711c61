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

class ImageWidget;
class QListWidget;
class QMainWindow;

// The row step rows away from row in a list of count rows, or -1 past either end: the photo
// window does not wrap around.
int neighbourRow(int row, int step, int count);

// Walks the photo window through the list's rows: shows a row's photo in the window's ImageWidget,
// titles the window with its name and makes it the list's current row, so Back lands on it. The
// rows on either side are decoded ahead on worker threads, the one in the direction of travel
// first, and handed to the widget to draw beside the photo while a swipe moves it. When the row
// shown goes from the list, the one after it is shown (the one before at the end); with none
// left, the window closes.
class PhotoNavigator : public QObject
{
    Q_OBJECT

public:
    // Owned by window, whose central widget is view. A decode ahead still running when the window
    // goes works on copies of its own and is dropped unseen.
    PhotoNavigator(QListWidget *list, QMainWindow *window, ImageWidget *view);

    // Shows row's photo decoded now, fitted into deviceArea; enterFrom as in ImageWidget.
    void showRow(int row, const QSize &deviceArea, int enterFrom = 0);
    // Moves step rows on from the row shown, if there is one.
    void step(int step);
    // The row shown; invalid once it has gone from the list.
    QPersistentModelIndex shownRow() const { return shown; }

    // Whether the photos beside the one shown are decoded and handed to the widget (for
    // benchmarks and tests that wait on them).
    bool isAheadReady() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Side { Before, After };

    QSize deviceArea() const;
    void keepAhead(Side side, int row, const QSize &area);
    void keepBothAhead(int row, Side first, const QSize &area);
    void handOver(Side side);
    void rowsAboutToGo(int first, int last);
    void rowsGone(int first);

    QListWidget *listWidget;
    QMainWindow *photoWindow;
    ImageWidget *photoWidget;
    QPersistentModelIndex shown;
    // The shown row is among those being removed: once they are gone, a neighbour takes its place.
    bool shownRowGoing = false;

    struct Ahead
    {
        QPersistentModelIndex row;
        QString path;
        QSize area;
        QFuture<FittedPhoto> photo;
        bool handedOver = false;
    };
    Ahead ahead[2];
    QFutureWatcher<FittedPhoto> aheadWatchers[2];
    // The area changed: once it has settled, the neighbours are decoded again for it.
    QTimer areaSettle;
};
