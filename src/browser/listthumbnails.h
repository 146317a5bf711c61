// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include "imagesource/imageloader.h"

class PhotoList;
class QListWidget;

// The one planner of the list's thumbnails, feeding the loader's one queue of work
// (ThumbnailWorkers) from two ends:
// - the sequence: one row at a time from the top, asked of the loader and attached to its row when
//   iconLoaded() answers, then the next row that has no thumbnail. A path whose decode gave
//   nothing is not asked again; its rows get the broken mark as the walk passes them.
// - the rows in view that have none, then about a screen ahead in the direction of scrolling,
//   each shown on its row as it arrives. While the list moves fast nothing of theirs is begun,
//   what waited for rows that left is dropped, and once they are done nothing is asked until the
//   view changes.
class ListThumbnails : public QObject
{
    Q_OBJECT

public:
    // How long the view must stay about where it is before its rows are asked for.
    static constexpr int SettleMs = 40;
    // A list that moved far in a settle time but not at all for this long since has jumped (a
    // jump, a tap on the scroll bar) and rests: a fling moves it every frame. A jump is looked at
    // again this long after it.
    static constexpr int JumpRestMs = 25;

    // window gives the pixel ratio thumbnails are made for; square is the thumbnails' logical box.
    ListThumbnails(PhotoList *photos, ImageLoader *loader, QWidget *window, const QSize &square);

    // The sequence's start: sets the list's icon size and asks for the first photo. False, and
    // nothing done, when the loader found no photo.
    bool start();
    // Whether new rows need start() rather than resume(): the start is due but found nothing.
    bool needsStart() const { return due && !started && !pending; }
    // The answer to the sequence's last request: attaches it to the first row of path still
    // without a thumbnail, or remembers that path failed, and asks for the next row.
    void iconLoaded(const QString &path, const QPixmap &pixmap);
    // Rows were added or lost their thumbnails: the sequence asks for the next row if it has
    // nothing asked now.
    void resume();
    // The thumbnails of these paths are out of date: their rows lose them and are made again.
    void forget(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int rowToRequest();
    void requestNext();
    void requestIcon(const QString &path);

    void planSoon();
    void scrolled(int value);
    void settleCheck();
    void plan();
    int topRowInView() const;
    int rowsInView() const;
    int bottomRowInView() const;
    void made(const QString &path, const QImage &image, bool fetchable);

    PhotoList *photos;
    QListWidget *list;
    // The loader may go before the list does (both are the window's), and the list's last
    // scroll signals with it.
    QPointer<ImageLoader> loader;
    QWidget *window;
    QSize square;

    // The sequence: the row asked for last, where its answer goes unless the rows moved
    // meanwhile; paths whose decode gave nothing, which asking again would only stall on; the
    // row above which every row has a thumbnail or a failed path, where the search starts.
    int requestedRow = -1;
    QSet<QString> failedIcons;
    int firstUnfilledRow = 0;
    // Its start is due, it found rows, a request awaits its answer.
    bool due = false;
    bool started = false;
    bool pending = false;

    // The rows in view: the top row when the settle check began and now, which way the list went
    // last, whether the last check found it moving fast (the next at rest ends that), and what
    // the last plans asked for, each with the row it was for, until it arrives.
    QTimer planTimer;
    QTimer settleTimer;
    int settleFrom = 0;
    int topRow = 0;
    int lastValue = 0;
    bool downwards = true;
    bool flinging = false;
    QElapsedTimer sinceScroll;
    QHash<QString, int> asked;
    int retries = 0;
};
