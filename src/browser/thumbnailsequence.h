// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

class ImageLoader;
class PhotoList;
class QListWidget;
class QWidget;

// The list's thumbnail sequence: one row at a time, from the top, each asked of the loader and
// attached to its row when iconLoaded() answers, then the next row that has no thumbnail. A path
// whose decode gave nothing is not asked again; its rows get the broken mark as the search passes
// them.
class ThumbnailSequence : public QObject
{
    Q_OBJECT

public:
    // window gives the pixel ratio thumbnails are made for; size is the thumbnails' logical box.
    ThumbnailSequence(PhotoList *photos, ImageLoader *loader, QWidget *window, const QSize &size);

    // The start: sets the list's icon size and asks for the first photo. False, and nothing done,
    // when the loader found no photo.
    bool start();
    // Whether start() has been tried and found photos.
    bool hasStarted() const { return started; }
    // Whether new rows need start() rather than resume(): the start is due but found nothing.
    bool needsStart() const { return due && !started && !pending; }

    // The answer to the request made last: attaches it to the first row of path still without a
    // thumbnail, or remembers that path failed, and asks for the next row.
    void iconLoaded(const QString &path, const QPixmap &pixmap);
    // Rows were added or lost their thumbnails: asks for the next row if nothing is asked now.
    void resume();
    // The thumbnails of these paths are out of date: their rows lose them and join the sequence
    // again.
    void forget(const QStringList &paths);

private:
    int rowToRequest();
    void requestNext();
    void requestIcon(const QString &path);

    PhotoList *photos;
    QListWidget *list;
    ImageLoader *loader;
    QWidget *window;
    QSize thumbnailSize;

    // The row asked for last, where its answer goes unless the rows moved meanwhile.
    int requestedRow = -1;
    // Paths whose decode gave nothing; asking again would only stall the sequence on them.
    QSet<QString> failedIcons;
    // Every row above this one has a thumbnail or a failed path, so the search for the next row to
    // request starts here instead of at the top.
    int firstUnfilledRow = 0;
    // Where the sequence stands: its start is due, it found rows, a request awaits its answer.
    bool due = false;
    bool started = false;
    bool pending = false;
};
