// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/backgrounddecoder.h"
#include "decode/coefficientcache.h"
#include "decode/photoreader.h"
#include "imageview/imagegeometry.h"

#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>

// What a zoomed view needs decoded beyond the decode of the whole photo at hand.
struct DetailPlan
{
    enum Kind {
        Needless, // the whole-photo decode has as many pixels as the view shows: no detail
        Kept, // the detail at hand covers the view at the density it needs
        Decode, // decode region at outputSize
    } kind
            = Needless;
    QRect region;
    QSize outputSize;
};

// The plan for a view of transform over area (logical pixels, at devicePixelRatio) of a photo of
// photoSize, whose whole decode is wholeSize device pixels and whose detail at hand (if any)
// covers detailRegion at detailSize. The whole photo is decoded again at the zoomed scale while
// that stays within a few areas' pixels; beyond that only the part in view, with a margin.
DetailPlan planDetail(const ViewTransform &transform, const QSize &photoSize, const QSizeF &area,
                      double devicePixelRatio, const QSize &wholeSize, const QRect &detailRegion,
                      const QSize &detailSize);

// The pixels the photo window draws one photo from, kept as sharp as the view needs: the decode
// of the whole photo fitted to the area, decoded again when the area changes, and, while zoomed,
// a decode of the part in view at the zoomed scale once the view has rested a moment. Decodes run
// on worker threads; one for a photo no longer shown is dropped unseen.
class PhotoSharpener : public QObject
{
    Q_OBJECT

public:
    // What the widget shows, asked whenever a decode is planned.
    struct View
    {
        ViewTransform transform;
        QSize area; // logical pixels
        double devicePixelRatio = 1.0;
        bool fitted = true;
        // A finger or the mouse still down, or a flick still moving: the view will change again.
        bool moving = false;
    };

    explicit PhotoSharpener(std::function<View()> currentView, QObject *parent = nullptr);

    // Starts over with photo: its fitted decode is what there is to draw until a sharper one.
    void setPhoto(const FittedPhoto &photo, double devicePixelRatio);
    // Draws pixmap as it is: with no bytes to decode from, nothing is ever sharpened.
    void setPixmap(const QPixmap &pixmap);

    QSize photoSize() const { return fullSize; }
    const QPixmap &whole() const { return wholePixmap; }
    // The detail and the part of the photo it covers; a null image and an empty rect if none.
    // Kept as the image the worker made (drawn as it is, as a pixmap would be on the raster
    // engine), so the one it replaces can be freed on a worker.
    const QImage &detail() const { return detailImage; }
    QRect detailRegion() const { return detailImage.isNull() ? QRect() : detailRect; }

    // The view zoomed or moved: the detail is planned again once it has rested.
    void schedule();
    // A gesture ended (fingers lifted, a double tap): nothing more is coming, so the detail is
    // planned as soon as the event loop turns, without waiting for the view to rest.
    void scheduleNow();
    // Back at the fit: the detail goes, and a decode of it still to come is not shown.
    void dropDetail();
    // The area is deviceArea device pixels now: the whole photo is decoded again to fit it.
    void refit(const QSize &deviceArea);

signals:
    // A new decode of the whole photo is in whole().
    void wholeSharpened();
    // A new detail is in detail().
    void detailSharpened();
    // The view needs no detail any more: detail() is null.
    void detailDropped();

private:
    void sharpen();
    void releaseCoefficients();
    void releaseDetail();
    void releaseZoomMemory();
    void wholeDecoded(const QImage &image, const QRect &region, quint64 tag);
    void detailDecoded(const QImage &image, const QRect &region, quint64 tag);

    std::function<View()> shownView;
    QByteArray bytes;
    QSize fullSize;
    QPixmap wholePixmap;
    QImage detailImage;
    QRect detailRect;
    // Tags each request with the photo it was made for.
    quint64 photoSerial = 0;

    // A zoomed photo of more than one scan keeps its coefficients while zoomed, for the next
    // part in view; made for the first detail, let go at the fit and with the photo.
    std::shared_ptr<CoefficientCache> coefficients;

    QTimer restTimer;
    BackgroundDecoder wholeDecoder;
    BackgroundDecoder detailDecoder;
};
