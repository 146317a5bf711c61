// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include "imagesource/imageloader.h"

class PhotoList;
class QListWidget;

// Thumbnails for the rows a person is looking at, before the sequence gets there: the rows in
// view that have none, then about a screen ahead in the direction of scrolling, are asked of the
// loader's one queue of thumbnail work (which reads the cache, or makes them into it as the
// sequence would), and shown on their rows as each arrives. While the list moves fast nothing is
// begun, and what was waiting for rows that left is dropped; once the rows in view are done
// nothing is asked until the view changes.
class ViewFirstThumbnails : public QObject
{
    Q_OBJECT

public:
    // How long the view must stay about where it is before its rows are asked for.
    static constexpr int SettleMs = 40;

    ViewFirstThumbnails(PhotoList *photos, ImageLoader *loader, const QSize &square);

    // Rows asked for in the last plan, for tests and benchmarks.
    int plannedCount() const { return planned; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void planSoon();
    void scrolled(int value);
    void settleCheck();
    void plan();
    int currentTopRow() const;
    void made(const QString &path, const QImage &image, bool fetchable);

    PhotoList *photos;
    QListWidget *list;
    // The loader may go before the list does (both are the window's), and the list's last
    // scroll signals with it.
    QPointer<ImageLoader> loader;
    QSize square;
    QTimer planTimer;
    QTimer settleTimer;
    // The top row in view when the settle check began and now, and which way the list went last.
    int settleFrom = 0;
    int topRow = 0;
    int lastValue = 0;
    bool downwards = true;
    // The last settle check found the list moving fast; the next one that finds it at rest ends it.
    bool flinging = false;
    int planned = 0;
    // What the last plans asked for, each with the row it was for, until it arrives.
    QHash<QString, int> asked;
    int retries = 0;
};
