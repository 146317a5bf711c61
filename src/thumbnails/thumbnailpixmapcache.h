// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>

#include "decode/workerpool.h"

// The pixels of the thumbnails shown lately, within a fixed budget of bytes, so that a long list
// holds a screenful of thumbnails in memory rather than every one it ever showed. Pixels not held
// are fetched on a worker thread, never while a row paints: the row paints its empty square, and
// fetched() says when the pixels are there to paint it again.
//
// Requests wait in a short queue, served first come first served, a few at a time, on the
// program's worker pool. Each carries the
// row that was being painted when it was made (setPaintedRow()), so that once a paint is done the
// list drops those for rows no longer in view (keepRows()): a fling never queues thousands of
// reads, and what is on screen now is fetched before what was a moment ago.
class ThumbnailPixmapCache : public QObject
{
    Q_OBJECT

public:
    enum class Source {
        Cache, // the shared disk cache only, under its validity rules
        CacheOrEmbedded, // that, else the photo's embedded EXIF thumbnail
    };
    // Gives a path's thumbnail, fitted in box device pixels, cheaply, from source; a null image
    // when it cannot. Runs on a worker thread.
    using Fetch = std::function<QImage(const QString &path, const QSize &box, Source source)>;

    // A few screenfuls of 200 x 150 thumbnails at 4 bytes a pixel.
    static constexpr qsizetype DefaultBudget = 4 * 1024 * 1024;
    // More rows than any screen shows at once.
    static constexpr int MaxQueued = 64;

    // Up to workers fetches run at once.
    explicit ThumbnailPixmapCache(Fetch fetcher, qsizetype budget = DefaultBudget, int workers = 1);
    // Waits for the fetches that may be running (cache reads, never a decode).
    ~ThumbnailPixmapCache() override;

    // Keeps pixmap as path's thumbnail (until pushed out), and lets a path that once failed to be
    // fetched be fetched again.
    void insert(const QString &path, const QPixmap &pixmap);

    // The held thumbnail of path at exactly size device pixels. When it is not held, a null pixmap,
    // and its fetch from the cache or the embedded thumbnail is queued, unless it failed before.
    QPixmap pixmap(const QString &path, const QSize &size, qreal devicePixelRatio);

    // What the disk cache has for path, fitted in box device pixels, for a row the thumbnail
    // sequence has not reached yet: held pixels of any size that fits box, else a null pixmap and a
    // queued fetch from the disk cache only, unless the cache had nothing for it before.
    QPixmap preview(const QString &path, const QSize &box, qreal devicePixelRatio);

    // Held pixels of path of a size that fits box (as preview() would paint them), without asking
    // for any; null when none are held.
    QPixmap held(const QString &path, const QSize &box) const;
    // Whether a fetch from the disk cache found nothing for path since its pixels were last
    // inserted: the cache has no entry for it yet.
    bool isNotCached(const QString &path) const { return notCached.contains(path); }
    // Whether a fetch of path is queued or running.
    bool isFetching(const QString &path) const;
    // Forgets path's pixels and what its fetches found: the photo changed. A fetch of path already
    // running read the photo as it was; its result is dropped when it arrives.
    void remove(const QString &path);
    // How many times path was removed: work on the photo begun at another generation is of the
    // photo as it was.
    quint64 generationOf(const QString &path) const { return generations.value(path); }

    // The row being painted, for the requests made until the next call; -1 for none.
    void setPaintedRow(int row) { paintedRow = row; }
    // Drops the waiting requests made for rows outside first..last (those made for no row stay).
    void keepRows(int first, int last);

    // Whether pixels of path are in memory, of whatever size.
    bool holds(const QString &path) const { return pixels.contains(path); }
    qsizetype budget() const { return pixels.maxCost(); }
    qsizetype bytesHeld() const { return pixels.totalCost(); }
    // Times pixels were fetched after they were asked for and not held.
    int fetchCount() const { return fetches; }
    // Requests waiting, not counting the one being fetched.
    int queuedCount() const { return int(queue.size()); }

signals:
    // The pixels of path are held now; row is the row its request was made for, or -1.
    void fetched(QString path, int row);

private:
    struct Request
    {
        QString path;
        QSize size; // exact for CacheOrEmbedded, the box for Cache
        Source source = Source::Cache;
        qreal devicePixelRatio = 1;
        int row = -1;
        // path's generation when asked: a remove() since then makes the result stale.
        quint64 generation = 0;
    };

    void request(Request wanted);
    void startNext();
    void startOne();
    void finish(const Request &done, QImage image);
    void remember(const QString &path, const QPixmap &pixmap);

    Fetch fetch;
    QCache<QString, QPixmap> pixels;
    // Paths whose fetch gave nothing: a row painted again and again must not retry on each paint.
    QSet<QString> unfetchable;
    QSet<QString> notCached;
    QList<Request> queue;
    QList<Request> running;
    // How many times each removed path was removed; paths never removed are at 0 and not held.
    QHash<QString, quint64> generations;
    int paintedRow = -1;
    int fetches = 0;
    int maxRunning;
    WorkGroup work;
};

// Bytes a pixmap's pixels take.
qsizetype pixmapBytes(const QPixmap &pixmap);

// image in the format QPixmap::fromImage() keeps as it is on a raster screen, so that the GUI
// thread does not convert pixels; for worker threads to call on what they hand over.
QImage pixmapReady(QImage image);
