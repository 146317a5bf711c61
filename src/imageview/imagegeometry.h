// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// Where a photo is drawn in the photo window, and how zoom and pan move it. A view is a scale
// (widget pixels per photo pixel) and the widget position of the photo's top-left corner; photo
// coordinates are those of the upright photo at its full size.
struct PhotoView
{
    double scale = 1.0;
    QPointF offset;

    QRectF shownRect(const QSize &photoSize) const { return {offset, QSizeF(photoSize) * scale}; }
    QPointF toPhoto(const QPointF &widgetPos) const { return (widgetPos - offset) / scale; }
    QPointF toWidget(const QPointF &photoPos) const { return photoPos * scale + offset; }
};

// Zoom of a double tap, relative to the fitted scale: what phone viewers settle on.
constexpr double DoubleTapZoom = 2.5;

// Scale at which a photo of photoSize just fits area, up or down, keeping its aspect ratio.
double fitScale(const QSize &photoSize, const QSizeF &area);

// Largest scale zoom may reach: one photo pixel per device pixel, or DoubleTapZoom times the fit
// for photos that are small beside the area; never below the fit.
double maxScale(const QSize &photoSize, const QSizeF &area, double devicePixelRatio);

// The fitted view: the photo at fitScale, centred as centredOrigin places it in device pixels, so
// a decode of exactly the fitted size lands on whole device pixels.
PhotoView fittedView(const QSize &photoSize, const QSizeF &area, double devicePixelRatio);

// The view at newScale with the photo point under anchor (widget coordinates) left under it.
PhotoView zoomedAbout(const PhotoView &view, double newScale, const QPointF &anchor);

// The view moved back within bounds: a side of the photo narrower than the area is centred, a
// wider one covers the area with no gap at either edge.
PhotoView clampedView(const PhotoView &view, const QSize &photoSize, const QSizeF &area);

// The part of the photo (photo coordinates, whole pixels) visible in area, grown by margin times
// its own size on each side and kept within the photo.
QRect visiblePhotoRect(const PhotoView &view, const QSize &photoSize, const QSizeF &area,
                       double margin = 0.0);
