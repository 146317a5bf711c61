// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/thumbnailworkers.h"

#include "thumbnails/thumbnailpixmapcache.h"
#include "thumbnails/thumbnailsource.h"

#include <QThread>

#include <algorithm>

namespace {

int &chosenCount()
{
    static int count = 0;
    return count;
}

} // namespace

int ThumbnailWorkers::defaultCount()
{
    if (chosenCount() > 0)
        return chosenCount();
    return qBound(1, QThread::idealThreadCount() - 1, MaxWorkers);
}

void ThumbnailWorkers::setDefaultCount(int count)
{
    chosenCount() = qMax(0, count);
}

ThumbnailWorkers::ThumbnailWorkers(std::shared_ptr<ThumbnailSource> thumbnailSource,
                                   QObject *parent)
    : QObject(parent)
    , source(std::move(thumbnailSource))
{
    pool.setMaxThreadCount(defaultCount());
}

ThumbnailWorkers::~ThumbnailWorkers()
{
    // Results still on their way are posted to this object and dropped with it.
    queue.clear();
    pool.waitForDone();
}

void ThumbnailWorkers::setWanted(const QStringList &paths, const QSize &box)
{
    queue.clear();
    for (const QString &path : paths) {
        if (!running.contains(path))
            queue.append({path, box});
    }
    startNext();
}

bool ThumbnailWorkers::take(const QString &path)
{
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue.at(i).path == path) {
            queue.removeAt(i);
            return true;
        }
    }
    return false;
}

bool ThumbnailWorkers::isQueued(const QString &path) const
{
    return std::any_of(queue.cbegin(), queue.cend(),
                       [&path](const Job &job) { return job.path == path; });
}

void ThumbnailWorkers::startNext()
{
    while (!queue.isEmpty() && running.size() < pool.maxThreadCount()) {
        const Job job = queue.takeFirst();
        running.insert(job.path);
        ++started;
        pool.start([this, job, from = source] {
            Thumbnail thumbnail = from->thumbnail(job.path, job.box);
            QImage image = pixmapReady(std::move(thumbnail.image));
            const bool fetchable = thumbnail.canFetchAgain();
            QMetaObject::invokeMethod(
                    this,
                    [this, path = job.path, image = std::move(image), fetchable]() mutable {
                        finish(path, std::move(image), fetchable);
                    },
                    Qt::QueuedConnection);
        });
    }
}

void ThumbnailWorkers::finish(const QString &path, QImage image, bool fetchable)
{
    running.remove(path);
    startNext();
    emit made(path, std::move(image), fetchable);
    if (queue.isEmpty() && running.isEmpty())
        emit idle();
}
