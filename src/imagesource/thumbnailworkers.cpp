// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/thumbnailworkers.h"

#include "decode/memoryrelease.h"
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
    if (helper && !onHelper.isNull())
        helper->waitForDone();
}

void ThumbnailWorkers::setHelper(QThreadPool *helperPool)
{
    helper = helperPool;
}

void ThumbnailWorkers::setHelperFree(bool free)
{
    helperFree = free;
    if (free)
        startNext();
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
    while (!queue.isEmpty()) {
        const qsizetype onPool = running.size() - (onHelper.isNull() ? 0 : 1);
        if (onPool < pool.maxThreadCount())
            start(queue.takeFirst(), &pool);
        else if (helper && helperFree && onHelper.isNull())
            start(queue.takeFirst(), helper);
        else
            break;
    }
}

void ThumbnailWorkers::start(const Job &job, QThreadPool *on)
{
    running.insert(job.path);
    ++started;
    const bool helped = on == helper;
    if (helped)
        onHelper = job.path;
    on->start([this, job, helped, from = source] {
        Thumbnail thumbnail = from->thumbnail(job.path, job.box);
        QImage image = pixmapReady(std::move(thumbnail.image));
        const bool fetchable = thumbnail.canFetchAgain();
        QMetaObject::invokeMethod(
                this,
                [this, path = job.path, image = std::move(image), fetchable, helped]() mutable {
                    finish(path, std::move(image), fetchable, helped);
                },
                Qt::QueuedConnection);
    });
}

void ThumbnailWorkers::finish(const QString &path, QImage image, bool fetchable, bool helped)
{
    running.remove(path);
    if (helped)
        onHelper.clear();
    startNext();
    emit made(path, std::move(image), fetchable);
    if (queue.isEmpty() && running.isEmpty()) {
        releaseFreedMemory();
        emit idle();
    }
}
