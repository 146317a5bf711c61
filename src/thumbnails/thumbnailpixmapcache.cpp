// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/thumbnailpixmapcache.h"

qsizetype pixmapBytes(const QPixmap &pixmap)
{
    return qsizetype(pixmap.width()) * pixmap.height() * qMax(1, pixmap.depth() / 8);
}

ThumbnailPixmapCache::ThumbnailPixmapCache(Fetch fetch, qsizetype budget)
    : fetch(std::move(fetch))
    , pixels(budget)
{
}

void ThumbnailPixmapCache::insert(const QString &path, const QPixmap &pixmap)
{
    unfetchable.remove(path);
    remember(path, pixmap);
}

QPixmap ThumbnailPixmapCache::pixmap(const QString &path, const QSize &size, qreal devicePixelRatio)
{
    if (const QPixmap *held = pixels.object(path); held && held->size() == size)
        return *held;
    if (unfetchable.contains(path))
        return QPixmap();

    ++fetches;
    QImage image = fetch(path, size);
    if (image.isNull()) {
        unfetchable.insert(path);
        return QPixmap();
    }
    // The fetched thumbnail may be a pixel off the first one where the two were fitted from
    // different sizes; the row was laid out for the first.
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pm = QPixmap::fromImage(std::move(image));
    pm.setDevicePixelRatio(devicePixelRatio);
    remember(path, pm);
    return pm;
}

void ThumbnailPixmapCache::remember(const QString &path, const QPixmap &pixmap)
{
    // A pixmap larger than the whole budget is not kept; QCache drops it at once.
    pixels.insert(path, new QPixmap(pixmap), pixmapBytes(pixmap));
}
