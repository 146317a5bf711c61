// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <memory>

class ThumbnailSource;

// Makes thumbnails on a few worker threads for the photos a screen shows now, ahead of the
// thumbnail sequence, through the same source (so into the same cache entries and fail entries).
// Its queue is only ever what the caller wants now: setWanted() replaces whatever has not
// started, so photos scrolled away are never begun. A piece of work that has started runs to its
// end; its result comes back through made() on the thread this object lives on.
//
// Its owner may lend it a thread of its own (setHelper()), which takes one piece of work at a
// time while the owner says it is free: on a phone's two cores the sequence's thread, idle
// between its requests, doubles the photos a first screen gets at once.
class ThumbnailWorkers : public QObject
{
    Q_OBJECT

public:
    // At most this many, whatever the cores.
    static constexpr int MaxWorkers = 4;

    // The cores less one (one is left for the GUI thread), at least 1 and at most MaxWorkers,
    // unless set otherwise.
    static int defaultCount();
    // 0 goes back to the count the cores give.
    static void setDefaultCount(int count);

    ThumbnailWorkers(std::shared_ptr<ThumbnailSource> source, QObject *parent = nullptr);
    // Drops what has not started and waits for what has (on the helper as well).
    ~ThumbnailWorkers() override;

    // A one-thread pool of the owner's that may take one piece of work at a time while
    // setHelperFree(true) says nothing of the owner's runs or waits there. It must outlive this
    // object.
    void setHelper(QThreadPool *helperPool);
    // Whether the helper is the owner's to use (false) or free for this work (true); what runs
    // there already runs to its end either way.
    void setHelperFree(bool free);

    // The photos to make thumbnails of, fitted in box device pixels, most wanted first; photos
    // already being made are left to finish and not started again.
    void setWanted(const QStringList &paths, const QSize &box);
    // Takes path out of the queue; false when it is not queued.
    bool take(const QString &path);

    bool isRunning(const QString &path) const { return running.contains(path); }
    bool isQueued(const QString &path) const;
    int workerCount() const { return pool.maxThreadCount(); }
    // The most pieces of work that run at once: the workers', and the helper's when there is one.
    int maxRunningCount() const { return workerCount() + (helper ? 1 : 0); }
    // Whether a piece of work runs on the helper now.
    bool isHelping() const { return !onHelper.isNull(); }
    // Pieces of work begun since construction.
    int startedCount() const { return started; }
    int queuedCount() const { return int(queue.size()); }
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
    void start(const Job &job, QThreadPool *on);
    void finish(const QString &path, QImage image, bool fetchable, bool helped);

    std::shared_ptr<ThumbnailSource> source;
    QList<Job> queue;
    QSet<QString> running;
    int started = 0;
    QThreadPool pool;
    QThreadPool *helper = nullptr;
    bool helperFree = false;
    // The photo the helper is making, null when none.
    QString onHelper;
};
