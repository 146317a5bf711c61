// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/thumbnailworkers.h"

#include "decode/memoryrelease.h"
#include "files/shortenedtext.h"
#include "thumbnails/thumbnailpixmapcache.h"
#include "thumbnails/thumbnailslog.h"
#include "thumbnails/thumbnailsource.h"

#include <algorithm>

namespace {

// Keeps one request and a list of wanted photos waiting, and starts them on the worker pool while
// fewer than maxRunning are running. request(), setWanted() and finish() each call startNext()
// after changing what waits or runs. start() notes the photo's generation and posts the result
// back to this object's thread, where finish() emits it or, if the generation has moved on, queues
// the job again. The pool's lambda touches none of these records, so they have no lock.
int &chosenCount()
{
    static int count = 0;
    return count;
}

} // namespace

int ThumbnailWorkers::defaultCount()
{
    return chosenCount() > 0 ? chosenCount() : workerPool()->maxThreadCount();
}

// An object reads the count once, in its constructor, so those already made keep their limit.
void ThumbnailWorkers::setDefaultCount(int count)
{
    chosenCount() = qMax(0, count);
}

ThumbnailWorkers::ThumbnailWorkers(std::shared_ptr<ThumbnailSource> thumbnailSource,
                                   std::shared_ptr<const ThumbnailPixmapCache> pixelCache,
                                   QObject *parent)
    : QObject(parent)
    , source(std::move(thumbnailSource))
    , pixels(std::move(pixelCache))
    , maxRunning(defaultCount())
{
}

ThumbnailWorkers::~ThumbnailWorkers()
{
    // Results still on their way are posted to this object and dropped with it.
    queue.clear();
    work.cancel();
}

void ThumbnailWorkers::request(const QString &path, const QSize &box)
{
    // Work running for it already is this request's answer, unless the photo changed since it
    // began: then the request waits for it to end and is made anew.
    const auto it = running.constFind(path);
    // Cleared even when running work will answer, since a newer request replaces the one still
    // waiting.
    requested = {};
    // Work begun at generation 3 answers while the cache still says 3; if it now says 4, the
    // request waits here, because startNext() does not start a path that is running.
    if (it == running.cend() || it.value() != pixels->generationOf(path))
        requested = {path, box};
    startNext();
}

void ThumbnailWorkers::setWanted(const QStringList &paths, const QSize &box)
{
    queue.clear();
    for (const QString &path : paths) {
        // The requested photo is left out too, or it would be made twice.
        if (!running.contains(path) && path != requested.path)
            queue.append({path, box});
    }
    startNext();
}

bool ThumbnailWorkers::isQueued(const QString &path) const
{
    return requested.path == path
            || std::any_of(queue.cbegin(), queue.cend(),
                           [&path](const Job &job) { return job.path == path; });
}

void ThumbnailWorkers::startNext()
{
    while (running.size() < maxRunning) {
        // A request whose photo is still running does not hold up the queue, which gets the free
        // place instead.
        if (!requested.path.isNull() && !running.contains(requested.path)) {
            ++requestsStarted;
            start(requested);
            requested = {};
        } else if (!queue.isEmpty()) {
            start(queue.takeFirst());
        } else {
            break;
        }
    }
}

void ThumbnailWorkers::start(const Job &job)
{
    // Taken before the work begins, so a change made while the photo is being read shows in
    // finish().
    const quint64 generation = pixels->generationOf(job.path);
    running.insert(job.path, generation);
    ++started;
    qCDebug(lcThumbnails, "making %s in %dx%d", qUtf8Printable(shortenedForMessage(job.path)),
            job.box.width(), job.box.height());
    // The job is captured by value because startNext() clears requested right after this call; the
    // lambda holds its own share of the source.
    work.start(
            [this, job, generation, from = source] {
                Thumbnail thumbnail = from->thumbnail(job.path, job.box);
                QImage image = pixmapReady(std::move(thumbnail.image));
                const bool fetchable = thumbnail.canFetchAgain();
                QMetaObject::invokeMethod(
                        this,
                        [this, job, generation, image = std::move(image), fetchable]() mutable {
                            finish(job, generation, std::move(image), fetchable);
                        },
                        Qt::QueuedConnection);
            },
            WorkGroup::Thumbnail);
}

void ThumbnailWorkers::finish(const Job &job, quint64 generation, QImage image, bool fetchable)
{
    running.remove(job.path);
    if (generation != pixels->generationOf(job.path)) {
        // Made of the photo as it was: asked again of the photo as it is.
        qCDebug(lcThumbnails, "dropped, the photo changed: %s",
                qUtf8Printable(shortenedForMessage(job.path)));
        // setWanted() skips running photos, so the job may be waiting nowhere; at the front it
        // comes next after a pending request.
        if (!isQueued(job.path))
            queue.prepend(job);
        startNext();
        return;
    }
    startNext();
    emit made(job.path, std::move(image), fetchable);
    // Tested after made(), whose handlers may have asked for more.
    if (queue.isEmpty() && running.isEmpty() && requested.path.isNull()) {
        releaseFreedMemory();
        emit idle();
    }
}
