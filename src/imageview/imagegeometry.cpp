// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imageview/imagegeometry.h"

#include "decode/decoding.h"
#include "imageview/imagewidget.h"

#include <QtMath>

#include <algorithm>

double fitScale(const QSize &photoSize, const QSizeF &area)
{
    if (photoSize.isEmpty() || area.isEmpty())
        return 1.0;
    return std::min(area.width() / photoSize.width(), area.height() / photoSize.height());
}

double maxScale(const QSize &photoSize, const QSizeF &area, double devicePixelRatio)
{
    const double fit = fitScale(photoSize, area);
    return std::max({fit, 1.0 / devicePixelRatio, fit * DoubleTapZoom});
}

PhotoView fittedView(const QSize &photoSize, const QSizeF &area, double devicePixelRatio)
{
    const QSize deviceArea = (area * devicePixelRatio).toSize();
    const QSize fitted = fittedSize(photoSize, deviceArea);
    PhotoView view;
    view.scale = photoSize.isEmpty()
            ? 1.0 / devicePixelRatio
            : double(fitted.width()) / devicePixelRatio / photoSize.width();
    view.offset = QPointF(centredOrigin(deviceArea, fitted)) / devicePixelRatio;
    return view;
}

PhotoView zoomedAbout(const PhotoView &view, double newScale, const QPointF &anchor)
{
    PhotoView zoomed;
    zoomed.scale = newScale;
    zoomed.offset = anchor - (anchor - view.offset) * (newScale / view.scale);
    return zoomed;
}

namespace {

double clampedAxis(double offset, double shown, double area)
{
    if (shown <= area)
        return (area - shown) / 2;
    return std::clamp(offset, area - shown, 0.0);
}

} // namespace

PhotoView clampedView(const PhotoView &view, const QSize &photoSize, const QSizeF &area)
{
    const QSizeF shown = QSizeF(photoSize) * view.scale;
    PhotoView clamped = view;
    clamped.offset = QPointF(clampedAxis(view.offset.x(), shown.width(), area.width()),
                             clampedAxis(view.offset.y(), shown.height(), area.height()));
    return clamped;
}

QRect visiblePhotoRect(const PhotoView &view, const QSize &photoSize, const QSizeF &area,
                       double margin)
{
    const QRectF visible(view.toPhoto(QPointF(0, 0)),
                         view.toPhoto(QPointF(area.width(), area.height())));
    const QRectF grown = visible.adjusted(-visible.width() * margin, -visible.height() * margin,
                                          visible.width() * margin, visible.height() * margin);
    const QRect rect(QPoint(qFloor(grown.left()), qFloor(grown.top())),
                     QPoint(qCeil(grown.right()) - 1, qCeil(grown.bottom()) - 1));
    return rect & QRect(QPoint(0, 0), photoSize);
}
