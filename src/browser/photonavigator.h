// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/photodecoder.h"

#include <QFuture>
#include <QObject>
#include <QPersistentModelIndex>
#include <QSize>

class ImageWidget;
class QListWidget;
class QMainWindow;

// The row step rows away from row in a list of count rows, or -1 past either end: the photo
// window does not wrap around.
int neighbourRow(int row, int step, int count);

// Walks the photo window through the list's rows: shows a row's photo in the window's ImageWidget,
// titles the window with its name and makes it the list's current row, so Back lands on it. The
// next row in the direction of travel is decoded ahead on a worker thread, one photo at most.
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

    // Whether the photo decoded ahead is ready (for benchmarks and tests that wait on it).
    bool isAheadReady() const;

private:
    QSize deviceArea() const;
    void decodeAhead(int row, const QSize &area);

    QListWidget *listWidget;
    QMainWindow *photoWindow;
    ImageWidget *photoWidget;
    QPersistentModelIndex shown;

    struct Ahead
    {
        QPersistentModelIndex row;
        QString path;
        QSize area;
        QFuture<FittedPhoto> photo;
    } ahead;
};
