// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// Where a photo is drawn in the photo window, and how zoom and pan move it. A view transform is a
// scale (widget pixels per photo pixel) and the widget position of the photo's top-left corner;
// photo coordinates are those of the upright photo at its full size.
struct ViewTransform
{
    double scale = 1.0;
    QPointF offset;

    QRectF shownRect(const QSize &photoSize) const { return {offset, QSizeF(photoSize) * scale}; }
    QPointF toPhoto(const QPointF &widgetPos) const { return (widgetPos - offset) / scale; }
    QPointF toWidget(const QPointF &photoPos) const { return photoPos * scale + offset; }
};

// Top-left corner at which a pixmap of pixmapSize is drawn centred in an area of areaSize. The
// spare pixel of an odd difference goes to the right or bottom, and the division truncates toward
// zero also when the pixmap is the larger.
QPoint centredOrigin(const QSize &areaSize, const QSize &pixmapSize);

// Zoom of a double tap, relative to the fitted scale: what phone viewers settle on.
constexpr double DoubleTapZoom = 2.5;

// Scale at which a photo of photoSize just fits area, up or down, keeping its aspect ratio.
double fitScale(const QSize &photoSize, const QSizeF &area);

// Largest scale zoom may reach: one photo pixel per device pixel, or DoubleTapZoom times the fit
// for photos that are small beside the area; never below the fit.
double maxScale(const QSize &photoSize, const QSizeF &area, double devicePixelRatio);

// The fitted transform: the photo at fitScale, centred as centredOrigin places it in device pixels,
// so a decode of exactly the fitted size lands on whole device pixels.
ViewTransform fittedTransform(const QSize &photoSize, const QSizeF &area, double devicePixelRatio);

// The transform at newScale with the photo point under anchor (widget coordinates) left under it.
ViewTransform zoomedAbout(const ViewTransform &transform, double newScale, const QPointF &anchor);

// The transform moved back within bounds: a side of the photo narrower than the area is centred, a
// wider one covers the area with no gap at either edge.
ViewTransform clampedTransform(const ViewTransform &transform, const QSize &photoSize,
                               const QSizeF &area);

// The part of the photo (photo coordinates, whole pixels) visible in area, grown by margin times
// its own size on each side and kept within the photo.
QRect visiblePhotoRect(const ViewTransform &transform, const QSize &photoSize, const QSizeF &area,
                       double margin = 0.0);

// Whether an image of imageSize drawn over deviceSize device pixels keeps one pixel a device pixel,
// within half a device pixel over its whole width and height: then it can be copied at whole
// device pixels rather than filtered.
bool drawnOneToOne(const QSizeF &deviceSize, const QSize &imageSize);
