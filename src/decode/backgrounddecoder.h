// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/stillwanted.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>

// Region of the upright photo in data scaled to outputSize: the whole photo's scaled decode when
// region is all of it, else decodeJpegRegion's (decodeRegion's for what that refuses); a big
// photo's decode waits for its turn (BigDecodeTurn).
QImage decodeViewRegion(const QByteArray &data, const QRect &region, const QSize &outputSize);

// Decodes one region of a photo at a time on a worker thread, so a sharper decode never blocks the
// event loop. Requests made while one runs replace each other: only the newest is decoded next, as
// a zoom in progress makes the earlier ones stale.
class BackgroundDecoder : public QObject
{
    Q_OBJECT

public:
    // Whether the request a decode runs for is still the one wanted: false once a newer request
    // has replaced it or it was cancelled.
    using StillWanted = ::StillWanted;
    // What runs on the worker for a request: region of the upright photo in data at outputSize.
    using Decode = std::function<QImage(const QByteArray &data, const QRect &region,
                                        const QSize &outputSize, const StillWanted &wanted)>;

    // A decode still running when this goes keeps copies of all it uses and finishes unreported,
    // so closing the photo window never waits for one. decode runs each request on the worker.
    // The decodes run on the program's worker pool.
    explicit BackgroundDecoder(QObject *parent = nullptr, Decode decode = {});

    // What runs for the requests started from now on; each keeps its own copy.
    void setDecode(Decode decode);

    // Asks for region of the upright photo in data, scaled to outputSize; tag comes back with it.
    // A decode running meanwhile is no longer wanted: the newest request is what is shown next.
    void request(const QByteArray &data, const QRect &region, const QSize &outputSize, quint64 tag);
    // Forgets a request not yet started; one running still finishes but is not reported.
    void cancel();

    bool isBusy() const { return watcher.isRunning() || hasPending; }

signals:
    void decoded(QImage image, QRect region, quint64 tag);

private:
    struct Job
    {
        QByteArray data;
        QRect region;
        QSize outputSize;
        quint64 tag = 0;
    };

    void dropRunning();

    void start(const Job &job);
    void finished();

    Decode decodeJob;
    QFutureWatcher<QImage> watcher;
    Job running;
    // Cleared when the running decode is replaced or cancelled; read by it on the worker.
    std::shared_ptr<std::atomic<bool>> runningWanted;
    Job pending;
    bool hasPending = false;
    bool discardRunning = false;
};
