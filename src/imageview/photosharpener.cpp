// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imageview/photosharpener.h"

#include "decode/workerpool.h"

#include "decode/decodebudget.h"
#include "decode/photoreader.h"
#include "imageview/photowindowlog.h"
#include "thumbnails/guithread.h"

#include <QCoreApplication>

#include <utility>

namespace {

// After the last zoom or pan step, the sharper decode waits this long for another.
constexpr int RestDelay = 150;
// A decode of the whole photo at the zoomed scale is kept while it is no larger than this many
// times the area's own pixels; beyond it only the part in view (and a margin) is decoded.
constexpr double WholeDecodeShare = 4.0;
constexpr double DetailMargin = 0.25;
// A freed detail goes before every decode waiting in the pool.
constexpr int FreePriority = WorkGroup::Photo + 1;

// The zoom's and the resize's decodes, always on a worker.
QImage decodeForView(const QByteArray &data, const QRect &region, const QSize &outputSize,
                     const BackgroundDecoder::StillWanted &)
{
    checkOffGuiThread("photo zoom decode");
    const PhotoWindowTiming timing("whole or region decoded (worker)");
    return decodeViewRegion(data, region, outputSize);
}

// The zoom's decode of a part of a photo of more than one scan, from its coefficients once they
// are kept; the first one reads them (every scan, as any decode of such a photo does).
QImage decodeDetail(CoefficientCache *cache, const QByteArray &data, const QRect &region,
                    const QSize &outputSize, const BackgroundDecoder::StillWanted &wanted)
{
    checkOffGuiThread("photo zoom decode");
    const PhotoWindowTiming timing("detail decoded (worker)");
    const qint64 working = decoderWorkingBytes(data);
    if (working > 0 && region != QRect(QPoint(0, 0), readPhotoHeader(data).size)) {
        const BigDecodeTurn turn(cache->holds() ? 0 : working);
        const QImage part = cache->decodeRegion(data, region, outputSize, wanted);
        if (!part.isNull())
            return part;
        // Given up for a newer request: not decoded another way either.
        if (wanted && !wanted())
            return {};
    }
    return decodeViewRegion(data, region, outputSize);
}

} // namespace

// photoSize must not be empty, as its width is a divisor; sharpen() checks that first.
DetailPlan planDetail(const ViewTransform &transform, const QSize &photoSize, const QSizeF &area,
                      double devicePixelRatio, const QSize &wholeSize, const QRect &detailRegion,
                      const QSize &detailSize)
{
    DetailPlan plan;
    // At scale 0.5 on a screen of ratio 2, each photo pixel needs 1 device pixel. A photo 4000
    // wide decoded at 2000 has 0.5, so it falls short.
    const double needed = transform.scale * devicePixelRatio; // device pixels per photo pixel
    const double wholeDensity = double(wholeSize.width()) / photoSize.width();
    if (needed <= wholeDensity * 1.01)
        return plan;

    const QRect visible = visiblePhotoRect(transform, photoSize, area);
    // An empty detailSize means no detail, whatever region is passed, and keeps the division from
    // an empty region. The density may be off by under 1% either way, so zooming out can also call
    // for a new decode.
    if (!detailSize.isEmpty() && detailRegion.contains(visible)
        && qAbs(double(detailSize.width()) / detailRegion.width() - needed) < needed * 0.01) {
        plan.kind = DetailPlan::Kept;
        return plan;
    }

    // A 4000x3000 photo at density 1 takes 12 million pixels. An area of 1000x750 at ratio 2 has 3
    // million, four times which is 12 million, so the whole photo is just still decoded; any
    // closer, a part is.
    const double wholePixels = photoSize.width() * needed * photoSize.height() * needed;
    const double areaPixels = area.width() * devicePixelRatio * area.height() * devicePixelRatio;
    plan.kind = DetailPlan::Decode;
    plan.region = wholePixels <= WholeDecodeShare * areaPixels
            ? QRect(QPoint(0, 0), photoSize)
            : visiblePhotoRect(transform, photoSize, area, DetailMargin);
    // A thin region at low density could round to zero pixels in one direction.
    plan.outputSize = (QSizeF(plan.region.size()) * needed).toSize().expandedTo(QSize(1, 1));
    return plan;
}

PhotoSharpener::PhotoSharpener(std::function<View()> currentView, QObject *parent)
    : QObject(parent)
    , shownView(std::move(currentView))
    , wholeDecoder(nullptr, decodeForView)
    , detailDecoder(nullptr, decodeForView)
{
    markGuiThread();
    restTimer.setSingleShot(true);
    restTimer.setInterval(RestDelay);
    connect(&restTimer, &QTimer::timeout, this, &PhotoSharpener::sharpen);
    connect(&wholeDecoder, &BackgroundDecoder::decoded, this, &PhotoSharpener::wholeDecoded);
    connect(&detailDecoder, &BackgroundDecoder::decoded, this, &PhotoSharpener::detailDecoded);
}

void PhotoSharpener::releaseCoefficients()
{
    // Hundreds of MB to give back: freed on a worker, after any decode still using them. The
    // detail decoder's own copy of the decode that uses them goes first.
    detailDecoder.setDecode(decodeForView);
    if (coefficients)
        (void)runOnWorkers([kept = std::move(coefficients)] { Q_UNUSED(kept); });
    coefficients.reset();
}

void PhotoSharpener::releaseDetail()
{
    // Tens of MB at 100 %, their own mapping: unmapped on a worker, where the milliseconds that
    // takes hold back no frame, and ahead of anything in the pool's queue: a detail arrives just
    // before the next part's decode is handed over (BackgroundDecoder reports first), and behind
    // it the old one lived on while the new one was written (35 MB more at the panning's peak).
    // With every worker busy, here and at once, rather than after one of them.
    QImage old = std::exchange(detailImage, QImage());
    if (old.isNull())
        return;
    QThreadPool *pool = workerPool();
    if (pool->activeThreadCount() >= pool->maxThreadCount())
        return;
    pool->start(
            [old = std::move(old)]() mutable {
                enterWorkerThread();
                old = QImage();
            },
            FreePriority);
}

void PhotoSharpener::releaseZoomMemory()
{
    releaseCoefficients();
    releaseDetail();
}

void PhotoSharpener::setPhoto(const FittedPhoto &photo, double devicePixelRatio)
{
    ++photoSerial;
    releaseZoomMemory();
    wholeDecoder.cancel();
    detailDecoder.cancel();
    restTimer.stop();
    bytes = photo.data;
    fullSize = photo.size;
    wholePixmap = QPixmap::fromImage(photo.image);
    wholePixmap.setDevicePixelRatio(devicePixelRatio);
}

void PhotoSharpener::setPixmap(const QPixmap &pixmap)
{
    ++photoSerial;
    releaseZoomMemory();
    wholeDecoder.cancel();
    detailDecoder.cancel();
    restTimer.stop();
    bytes.clear();
    fullSize = pixmap.size();
    wholePixmap = pixmap;
}

void PhotoSharpener::schedule()
{
    if (!bytes.isEmpty())
        restTimer.start(RestDelay);
}

void PhotoSharpener::scheduleNow()
{
    if (!bytes.isEmpty())
        restTimer.start(0);
}

void PhotoSharpener::dropDetail()
{
    detailDecoder.cancel();
    releaseZoomMemory();
}

void PhotoSharpener::refit(const QSize &deviceArea)
{
    if (bytes.isEmpty() || fullSize.isEmpty())
        return;
    // QPixmap::size() counts device pixels whatever the pixmap's ratio, so it compares directly
    // with a fit to deviceArea.
    if (fittedSize(fullSize, deviceArea) == wholePixmap.size() || deviceArea.isEmpty())
        return;
    wholeDecoder.request(bytes, QRect(QPoint(0, 0), fullSize), deviceArea, photoSerial);
}

void PhotoSharpener::sharpen()
{
    if (bytes.isEmpty() || fullSize.isEmpty())
        return;
    const View view = shownView();
    if (view.fitted)
        return;
    if (view.moving) {
        restTimer.start(RestDelay);
        return;
    }
    const DetailPlan plan = planDetail(view.transform, fullSize, view.area, view.devicePixelRatio,
                                       wholePixmap.size(), detailRect, detailImage.size());
    switch (plan.kind) {
    case DetailPlan::Needless:
        releaseDetail();
        emit detailDropped();
        break;
    case DetailPlan::Kept:
        break;
    case DetailPlan::Decode:
        if (!coefficients)
            coefficients = std::make_shared<CoefficientCache>();
        detailDecoder.setDecode(
                [cache = coefficients](const QByteArray &data, const QRect &region,
                                       const QSize &outputSize,
                                       const BackgroundDecoder::StillWanted &wanted) {
                    return decodeDetail(cache.get(), data, region, outputSize, wanted);
                });
        qCDebug(lcPhotoWindow, "detail asked for, %s",
                detailDecoder.isBusy() ? "after the one running" : "at once");
        detailDecoder.request(bytes, plan.region, plan.outputSize, photoSerial);
        break;
    }
}

void PhotoSharpener::wholeDecoded(const QImage &image, const QRect &, quint64 tag)
{
    if (tag != photoSerial || image.isNull())
        return;
    const PhotoWindowTiming timing("whole decode taken");
    wholePixmap = QPixmap();
    wholePixmap = QPixmap::fromImage(image);
    wholePixmap.setDevicePixelRatio(shownView().devicePixelRatio);
    emit wholeSharpened();
    // Zoomed, the new fit may leave the detail short or make it needless.
    schedule();
}

void PhotoSharpener::detailDecoded(const QImage &image, const QRect &region, quint64 tag)
{
    if (tag != photoSerial || image.isNull() || shownView().fitted)
        return;
    const PhotoWindowTiming timing("detail taken");
    releaseDetail();
    detailImage = image;
    detailRect = region;
    emit detailSharpened();
}
