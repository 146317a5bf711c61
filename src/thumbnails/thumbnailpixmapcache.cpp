// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/thumbnailpixmapcache.h"

#include <algorithm>

namespace {

// Whether a pixmap has the size an image fitted in box takes: inside it, touching it on one side.
bool fitsBox(const QSize &size, const QSize &box)
{
    return size.width() <= box.width() && size.height() <= box.height()
            && (size.width() == box.width() || size.height() == box.height());
}

} // namespace

qsizetype pixmapBytes(const QPixmap &pixmap)
{
    return qsizetype(pixmap.width()) * pixmap.height() * qMax(1, pixmap.depth() / 8);
}

QImage pixmapReady(QImage image)
{
    if (image.isNull())
        return image;
    const QImage::Format format
            = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format)
        image.convertTo(format);
    return image;
}

ThumbnailPixmapCache::ThumbnailPixmapCache(Fetch fetcher, qsizetype budget, int workers)
    : fetch(std::move(fetcher))
    , pixels(budget)
    , maxRunning(qMax(1, workers))
{
}

ThumbnailPixmapCache::~ThumbnailPixmapCache()
{
    // A fetch still running posts its result to this object; it must be done before this goes.
    work.cancel();
}

void ThumbnailPixmapCache::insert(const QString &path, const QPixmap &pixmap)
{
    unfetchable.remove(path);
    notCached.remove(path);
    remember(path, pixmap);
}

QPixmap ThumbnailPixmapCache::pixmap(const QString &path, const QSize &size, qreal devicePixelRatio)
{
    if (const QPixmap *held = pixels.object(path); held && held->size() == size)
        return *held;
    if (!unfetchable.contains(path))
        request({path, size, Source::CacheOrEmbedded, devicePixelRatio, paintedRow});
    return QPixmap();
}

QPixmap ThumbnailPixmapCache::preview(const QString &path, const QSize &box, qreal devicePixelRatio)
{
    if (const QPixmap *held = pixels.object(path); held && fitsBox(held->size(), box))
        return *held;
    if (!notCached.contains(path))
        request({path, box, Source::Cache, devicePixelRatio, paintedRow});
    return QPixmap();
}

QPixmap ThumbnailPixmapCache::held(const QString &path, const QSize &box) const
{
    if (const QPixmap *pm = pixels.object(path); pm && fitsBox(pm->size(), box))
        return *pm;
    return QPixmap();
}

bool ThumbnailPixmapCache::isFetching(const QString &path) const
{
    const quint64 now = generationOf(path);
    const auto same
            = [&path, now](const Request &r) { return r.path == path && r.generation == now; };
    return std::any_of(running.cbegin(), running.cend(), same)
            || std::any_of(queue.cbegin(), queue.cend(), same);
}

void ThumbnailPixmapCache::remove(const QString &path)
{
    ++generations[path];
    // Waiting requests were made for the photo that is gone; a paint asks again.
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&path](const Request &r) { return r.path == path; }),
                queue.end());
    pixels.remove(path);
    unfetchable.remove(path);
    notCached.remove(path);
}

void ThumbnailPixmapCache::keepRows(int first, int last)
{
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [first, last](const Request &r) {
                                   return r.row >= 0 && (r.row < first || r.row > last);
                               }),
                queue.end());
}

void ThumbnailPixmapCache::request(Request wanted)
{
    wanted.generation = generationOf(wanted.path);
    for (const Request &fetching : std::as_const(running)) {
        // One that reads the photo as it was before remove() gives nothing: asked again.
        if (fetching.path == wanted.path && fetching.source == wanted.source
            && fetching.generation == wanted.generation)
            return;
    }
    for (Request &waiting : queue) {
        if (waiting.path == wanted.path) {
            waiting = wanted; // painted again: for the row it is in now
            return;
        }
    }
    if (queue.size() >= MaxQueued)
        queue.removeFirst();
    queue.append(wanted);
    startNext();
}

void ThumbnailPixmapCache::startNext()
{
    while (!queue.isEmpty() && running.size() < maxRunning)
        startOne();
}

void ThumbnailPixmapCache::startOne()
{
    running.append(queue.takeFirst());
    ++fetches;
    // The worker gets copies; its result comes back as a queued call on this object's thread,
    // which the destructor's wait keeps from outliving it.
    work.start(
            [this, job = running.last(), source = fetch] {
                QImage image = source(job.path, job.size, job.source);
                if (!image.isNull() && job.source == Source::CacheOrEmbedded
                    && image.size() != job.size) {
                    // A pixel off the first thumbnail where the two were fitted from different
                    // sizes; the row was laid out for the first.
                    image = image.scaled(job.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }
                image = pixmapReady(std::move(image));
                QMetaObject::invokeMethod(
                        this, [this, job, image]() mutable { finish(job, std::move(image)); },
                        Qt::QueuedConnection);
            },
            WorkGroup::Thumbnail);
}

void ThumbnailPixmapCache::finish(const Request &done, QImage image)
{
    for (qsizetype i = 0; i < running.size(); ++i) {
        if (running.at(i).path == done.path && running.at(i).source == done.source
            && running.at(i).generation == done.generation) {
            running.removeAt(i);
            break;
        }
    }
    if (done.generation != generationOf(done.path)) {
        // Read before the photo changed: neither its pixels nor its failure are the photo's now.
        startNext();
        return;
    }
    const bool got = !image.isNull();
    if (got) {
        QPixmap pm = QPixmap::fromImage(std::move(image));
        pm.setDevicePixelRatio(done.devicePixelRatio);
        remember(done.path, pm);
    } else {
        (done.source == Source::Cache ? notCached : unfetchable).insert(done.path);
    }
    startNext();
    if (got)
        emit fetched(done.path, done.row);
}

void ThumbnailPixmapCache::remember(const QString &path, const QPixmap &pixmap)
{
    // A pixmap larger than the whole budget is not kept; QCache drops it at once.
    pixels.insert(path, new QPixmap(pixmap), pixmapBytes(pixmap));
}
