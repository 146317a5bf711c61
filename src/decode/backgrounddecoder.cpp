// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/backgrounddecoder.h"

#include "decode/decodebudget.h"
#include "decode/memoryrelease.h"
#include "decode/photoreader.h"
#include "decode/regiondecoder.h"
#include "decode/workerpool.h"

#include <QPointer>

#include <utility>

QImage decodeViewRegion(const QByteArray &data, const QRect &region, const QSize &outputSize)
{
    const BigDecodeTurn turn(decoderWorkingBytes(data));
    const PhotoHeader header = readPhotoHeader(data);
    if (region == QRect(QPoint(0, 0), header.size))
        return decodeScaled(data, outputSize);
    // A JPEG's part in view alone; other formats, and JPEGs libjpeg's own calls refuse, the way
    // Qt's reader clips them.
    const QImage part = decodeJpegRegion(data, region, outputSize);
    return part.isNull() ? decodeRegion(data, region, outputSize) : part;
}

namespace {

QImage decodeViewRegionAlways(const QByteArray &data, const QRect &region, const QSize &outputSize,
                              const BackgroundDecoder::StillWanted &)
{
    return decodeViewRegion(data, region, outputSize);
}

} // namespace

BackgroundDecoder::BackgroundDecoder(QObject *parent, Decode decode)
    : QObject(parent)
    , decodeJob(decode ? std::move(decode) : decodeViewRegionAlways)
{
    connect(&watcher, &QFutureWatcher<QImage>::finished, this, &BackgroundDecoder::finished);
}

void BackgroundDecoder::setDecode(Decode decode)
{
    decodeJob = decode ? std::move(decode) : decodeViewRegionAlways;
}

void BackgroundDecoder::request(const QByteArray &data, const QRect &region,
                                const QSize &outputSize, quint64 tag)
{
    const Job job {data, region, outputSize, tag};
    if (watcher.isRunning()) {
        pending = job;
        hasPending = true;
        dropRunning();
        return;
    }
    start(job);
}

void BackgroundDecoder::dropRunning()
{
    if (runningWanted)
        runningWanted->store(false);
}

void BackgroundDecoder::cancel()
{
    hasPending = false;
    pending = Job();
    discardRunning = watcher.isRunning();
    dropRunning();
}

void BackgroundDecoder::start(const Job &job)
{
    running = job;
    discardRunning = false;
    runningWanted = std::make_shared<std::atomic<bool>>(true);
    // What the user is looking at goes before thumbnails waiting in the pool.
    watcher.setFuture(runOnWorkers(
            [job, decode = decodeJob, wanted = runningWanted] {
                return decode(job.data, job.region, job.outputSize,
                              [&wanted] { return wanted->load(); });
            },
            WorkGroup::Photo));
}

void BackgroundDecoder::finished()
{
    // The empty future set once a result is taken reports itself finished too.
    if (watcher.future().resultCount() == 0)
        return;
    const QImage image = watcher.result();
    const Job done = running;
    const bool report = !discardRunning;
    running = Job();
    runningWanted.reset();
    // The finished future would keep its pixels as long as it stays set (tens of MB at 100 %).
    watcher.setFuture(QFuture<QImage>());
    if (!hasPending)
        releaseFreedMemory();
    // Reported before the next one starts: what it replaces can then be freed on the worker just
    // left free before the next decode writes its pixels, so no more than two are held at once.
    const QPointer<BackgroundDecoder> alive(this);
    if (report)
        emit decoded(image, done.region, done.tag);
    // A request or a cancel while it was reported is newer than what waited.
    if (!alive || !hasPending)
        return;
    hasPending = false;
    const Job next = std::exchange(pending, Job());
    if (!watcher.isRunning())
        start(next);
}
