// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include "decode/workerpool.h"

#include <memory>

class ThumbnailPixmapCache;
class ThumbnailSource;

// The one queue of thumbnail work: it decides what is made next, and makes it on the program's
// worker pool through one source (so into the same cache entries and fail entries). The thumbnail
// sequence's request comes first, then the photos a screen shows now, then those just ahead.
// setWanted() replaces whatever of the screen's has not started, so photos scrolled away are never
// begun. A piece of work that has started runs to its end; its result comes back through made()
// on the thread this object lives on, unless the photo was forgotten meanwhile (it changed on
// disk): then it is dropped, and made again if it is still asked for.
class ThumbnailWorkers : public QObject
{
    Q_OBJECT

public:
    // The pool's size unless set otherwise.
    static int defaultCount();
    // The most pieces of work run at once from now on; 0 goes back to the pool's size.
    static void setDefaultCount(int count);

    // pixels says which photos changed since work on them began (ThumbnailPixmapCache::remove()).
    ThumbnailWorkers(std::shared_ptr<ThumbnailSource> source,
                     std::shared_ptr<const ThumbnailPixmapCache> pixels, QObject *parent = nullptr);
    // Drops what has not started and waits for what has.
    ~ThumbnailWorkers() override;

    // The sequence's photo, made before anything else that waits; replaces its previous request
    // when that has not started.
    void request(const QString &path, const QSize &box);
    // The photos to make thumbnails of, fitted in box device pixels, most wanted first; photos
    // already being made are left to finish and not started again.
    void setWanted(const QStringList &paths, const QSize &box);

    bool isRunning(const QString &path) const { return running.contains(path); }
    bool isQueued(const QString &path) const;
    // Queued or running: being made.
    bool isMaking(const QString &path) const { return isRunning(path) || isQueued(path); }
    int maxRunningCount() const { return maxRunning; }
    // Pieces of work begun since construction, and of them those the sequence asked for.
    int startedCount() const { return started; }
    int requestsStartedCount() const { return requestsStarted; }
    int queuedCount() const { return int(queue.size()) + (requested.path.isNull() ? 0 : 1); }
    int runningCount() const { return int(running.size()); }

signals:
    // path's thumbnail is made: image fitted in the box asked for, null when the photo could not
    // be thumbnailed; fetchable when it can be had again without a decode.
    void made(QString path, QImage image, bool fetchable);
    // Nothing is queued or running any more.
    void idle();

private:
    struct Job
    {
        QString path;
        QSize box;
    };

    void startNext();
    void start(const Job &job);
    void finish(const Job &job, quint64 generation, QImage image, bool fetchable);

    std::shared_ptr<ThumbnailSource> source;
    std::shared_ptr<const ThumbnailPixmapCache> pixels;
    Job requested;
    QList<Job> queue;
    // Running photos and the pixels' generation of each when it was started.
    QHash<QString, quint64> running;
    int started = 0;
    int requestsStarted = 0;
    int maxRunning;
    WorkGroup work;
};
