// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>

// The pixels of the thumbnails shown lately, within a fixed budget of bytes; the rest are fetched
// again on demand when they have been pushed out, so that a long list holds a screenful of
// thumbnails in memory rather than every one it ever showed.
class ThumbnailPixmapCache
{
public:
    // Gives a path's thumbnail again, fitted in box device pixels, cheaply (from the disk cache or
    // the photo's embedded thumbnail); a null image when it cannot.
    using Fetch = std::function<QImage(const QString &path, const QSize &box)>;

    // A few screenfuls of 200 x 150 thumbnails at 4 bytes a pixel.
    static constexpr qsizetype DefaultBudget = 4 * 1024 * 1024;

    explicit ThumbnailPixmapCache(Fetch fetch, qsizetype budget = DefaultBudget);

    // Keeps pixmap as path's thumbnail (until pushed out), and lets a path that once failed to be
    // fetched be fetched again.
    void insert(const QString &path, const QPixmap &pixmap);

    // The thumbnail of path at size device pixels: from memory, else fetched and remembered; a
    // null pixmap when it cannot be fetched.
    QPixmap pixmap(const QString &path, const QSize &size, qreal devicePixelRatio);

    qsizetype budget() const { return pixels.maxCost(); }
    qsizetype bytesHeld() const { return pixels.totalCost(); }
    // Times pixels were fetched again after they had left memory.
    int fetchCount() const { return fetches; }

private:
    void remember(const QString &path, const QPixmap &pixmap);

    Fetch fetch;
    QCache<QString, QPixmap> pixels;
    // Paths whose fetch gave nothing: a row painted again and again must not retry on each paint.
    QSet<QString> unfetchable;
    int fetches = 0;
};

// Bytes a pixmap's pixels take.
qsizetype pixmapBytes(const QPixmap &pixmap);
