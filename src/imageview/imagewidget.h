// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/backgrounddecoder.h"
#include "decode/photodecoder.h"
#include "imageview/imagegeometry.h"
#include "imageview/photogestures.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QVariantAnimation;

// The photo window's photo: fitted to the widget and centred, zoomed and panned by fingers, mouse,
// touchpad and keys, and swiped sideways to ask for the neighbouring photo.
//
// A photo given with its file's bytes is decoded again whenever what is shown needs more pixels
// than the fitted decode has: for a new size of the widget, and for a zoom, either the whole photo
// or, when that would be large, the part in view. Those decodes run on a worker thread; until one
// arrives, the pixels at hand are drawn scaled.
class ImageWidget : public QWidget
{
    Q_OBJECT

public:
    // Shows an image prepared for this widget as it is: centred, unscaled at fit.
    explicit ImageWidget(QPixmap pixmap, QWidget *parent = nullptr);
    explicit ImageWidget(QWidget *parent = nullptr);

    // Shows photo fitted. enterFrom slides it in from that side (1 right, -1 left), as a swipe's or
    // an arrow key's new photo.
    void setPhoto(const FittedPhoto &photo, int enterFrom = 0);
    // Whether there is a photo before and after this one; a swipe or key toward a missing one only
    // gives a short stop.
    void setNeighbours(bool previous, bool next);

    // Zoom relative to the fit (1 at fit).
    double zoom() const;
    bool isFitted() const { return fitted; }
    // The photo point (full-size upright pixels) under pos.
    QPointF photoPointAt(const QPointF &pos) const { return view.toPhoto(pos); }
    QSize photoSize() const { return photo; }
    // Device pixels of the decode that covers the whole photo.
    QSize decodedSize() const { return base.size(); }
    // The part of the photo decoded at more detail than that, if any.
    QRect detailRegion() const { return detail.isNull() ? QRect() : detailRect; }

signals:
    // The user asked for the photo step rows away (-1 previous, 1 next).
    void stepRequested(int step);
    // A sharper decode arrived and is shown.
    void sharpened();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void handle(const QList<PhotoGestures::Step> &steps);
    qint64 now() const { return clock.elapsed(); }

    PhotoView fitView() const;
    double maximumScale() const;
    void showFitted();
    void zoomTo(double scale, const QPointF &anchor);
    void toggleZoomAt(const QPointF &pos);
    void panBy(const QPointF &delta);
    void stepOrStop(int step);
    void finishSwipe(double dx, double vx, bool cancelled);
    void animateShift(const QList<double> &values, int duration);
    void stopMotion();
    void flickStep();

    void scheduleSharpen();
    void sharpen();
    void refit();
    void baseDecoded(const QImage &image, const QRect &region, quint64 tag);
    void detailDecoded(const QImage &image, const QRect &region, quint64 tag);

    // Shown as given, without the file's bytes to decode from again.
    bool prepared = false;
    QByteArray data;
    QSize photo;
    QPixmap base;
    QPixmap detail;
    QRect detailRect;
    quint64 generation = 0;

    PhotoView view;
    bool fitted = true;
    bool hasPrevious = false;
    bool hasNext = false;

    // Sideways shift of the photo while a finger swipes it or a new one slides in.
    double shift = 0;
    QVariantAnimation *shiftAnimation;

    PhotoGestures gestures;
    QElapsedTimer clock;
    enum class Drag { None, Swipe, Pan } drag = Drag::None;
    PhotoView dragStart;
    QPointF pinchStartCentre;

    QTimer flickTimer;
    QPointF flickVelocity;
    qint64 lastFlickTime = 0;

    QTimer sharpenTimer;
    BackgroundDecoder baseDecoder;
    BackgroundDecoder detailDecoder;
};

// Top-left corner at which a pixmap of pixmapSize is drawn centred in an area of areaSize. The
// spare pixel of an odd difference goes to the right or bottom, and the division truncates toward
// zero also when the pixmap is the larger.
QPoint centredOrigin(const QSize &areaSize, const QSize &pixmapSize);
