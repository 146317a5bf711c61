// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imageview/imagegeometry.h"

#include "decode/photoreader.h"

#include <QtMath>

#include <algorithm>

// Computes where and how large a photo is drawn, in functions that keep no state and return new
// values. fittedTransform() gives the starting view; zoomedAbout() changes the scale without
// regard to bounds, so its result can leave gaps at the edges until clampedTransform() has moved
// it back.
QPoint centredOrigin(const QSize &areaSize, const QSize &pixmapSize)
{
    return {(areaSize.width() - pixmapSize.width()) / 2,
            (areaSize.height() - pixmapSize.height()) / 2};
}

double fitScale(const QSize &photoSize, const QSizeF &area)
{
    if (photoSize.isEmpty() || area.isEmpty())
        return 1.0;
    return std::min(area.width() / photoSize.width(), area.height() / photoSize.height());
}

double maxScale(const QSize &photoSize, const QSizeF &area, double devicePixelRatio)
{
    const double fit = fitScale(photoSize, area);
    // A 4000x3000 photo in a 400x300 area at ratio 2 has a fit of 0.1, so 0.5 wins over 0.25; a
    // 100x100 photo there fits at 3 and may reach 7.5.
    return std::max({fit, 1.0 / devicePixelRatio, fit * DoubleTapZoom});
}

ViewTransform fittedTransform(const QSize &photoSize, const QSizeF &area, double devicePixelRatio)
{
    const QSize deviceArea = (area * devicePixelRatio).toSize();
    const QSize fitted = fittedSize(photoSize, deviceArea);
    ViewTransform fit;
    // Taken from the rounded width, not from fitScale(), so the shown width is a whole number of
    // device pixels.
    fit.scale = photoSize.isEmpty() ? 1.0 / devicePixelRatio
                                    : double(fitted.width()) / devicePixelRatio / photoSize.width();
    fit.offset = QPointF(centredOrigin(deviceArea, fitted)) / devicePixelRatio;
    return fit;
}

ViewTransform zoomedAbout(const ViewTransform &transform, double newScale, const QPointF &anchor)
{
    ViewTransform zoomed;
    zoomed.scale = newScale;
    // With offset 0 and anchor 100, going from scale 1 to 2 gives offset -100: photo point 100
    // stays at 100. The old scale must not be zero.
    zoomed.offset = anchor - (anchor - transform.offset) * (newScale / transform.scale);
    return zoomed;
}

namespace {

double clampedAxis(double offset, double shown, double area)
{
    if (shown <= area)
        return (area - shown) / 2;
    // A side of 500 in an area of 400 may start anywhere from -100 to 0. The test above also keeps
    // the lower bound from passing the upper, which std::clamp requires.
    return std::clamp(offset, area - shown, 0.0);
}

} // namespace

ViewTransform clampedTransform(const ViewTransform &transform, const QSize &photoSize,
                               const QSizeF &area)
{
    const QSizeF shown = QSizeF(photoSize) * transform.scale;
    ViewTransform clamped = transform;
    clamped.offset = QPointF(clampedAxis(transform.offset.x(), shown.width(), area.width()),
                             clampedAxis(transform.offset.y(), shown.height(), area.height()));
    return clamped;
}

QRect visiblePhotoRect(const ViewTransform &transform, const QSize &photoSize, const QSizeF &area,
                       double margin)
{
    const QRectF visible(transform.toPhoto(QPointF(0, 0)),
                         transform.toPhoto(QPointF(area.width(), area.height())));
    const QRectF grown = visible.adjusted(-visible.width() * margin, -visible.height() * margin,
                                          visible.width() * margin, visible.height() * margin);
    // QRect's corners are inclusive, hence the -1: an extent from 10.2 to 19.5 becomes pixels 10
    // to 19.
    const QRect rect(QPoint(qFloor(grown.left()), qFloor(grown.top())),
                     QPoint(qCeil(grown.right()) - 1, qCeil(grown.bottom()) - 1));
    return rect & QRect(QPoint(0, 0), photoSize);
}

bool drawnOneToOne(const QSizeF &deviceSize, const QSize &imageSize)
{
    return !imageSize.isEmpty() && qAbs(deviceSize.width() - imageSize.width()) < 0.5
            && qAbs(deviceSize.height() - imageSize.height()) < 0.5;
}
