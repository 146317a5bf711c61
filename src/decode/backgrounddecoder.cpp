// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/backgrounddecoder.h"

#include "decode/decodebudget.h"
#include "decode/memoryrelease.h"
#include "decode/photoreader.h"

#include <QtConcurrent/QtConcurrentRun>

QImage decodeViewRegion(const QByteArray &data, const QRect &region, const QSize &outputSize)
{
    const BigDecodeTurn turn(decoderWorkingBytes(data));
    const PhotoHeader header = readPhotoHeader(data);
    if (region == QRect(QPoint(0, 0), header.size))
        return decodeScaled(data, outputSize);
    return decodeRegion(data, region, outputSize);
}

BackgroundDecoder::BackgroundDecoder(QObject *parent, Decode decode)
    : QObject(parent)
    , decodeJob(decode ? decode : decodeViewRegion)
{
    connect(&watcher, &QFutureWatcher<QImage>::finished, this, &BackgroundDecoder::finished);
}

void BackgroundDecoder::request(const QByteArray &data, const QRect &region,
                                const QSize &outputSize, quint64 tag)
{
    const Job job {data, region, outputSize, tag};
    if (watcher.isRunning()) {
        pending = job;
        hasPending = true;
        return;
    }
    start(job);
}

void BackgroundDecoder::cancel()
{
    hasPending = false;
    pending = Job();
    discardRunning = watcher.isRunning();
}

void BackgroundDecoder::start(const Job &job)
{
    running = job;
    discardRunning = false;
    watcher.setFuture(QtConcurrent::run(
            [job, decode = decodeJob] { return decode(job.data, job.region, job.outputSize); }));
}

void BackgroundDecoder::finished()
{
    const QImage image = watcher.result();
    const Job done = running;
    const bool report = !discardRunning;
    running = Job();
    if (hasPending) {
        hasPending = false;
        start(pending);
        pending = Job();
    } else {
        releaseFreedMemory();
    }
    if (report)
        emit decoded(image, done.region, done.tag);
}
