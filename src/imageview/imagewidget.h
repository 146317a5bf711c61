// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/photoreader.h"
#include "imageview/imagegeometry.h"
#include "imageview/photogestures.h"
#include "imageview/photosharpener.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// The photo window's photo: fitted to the widget and centred, zoomed and panned by fingers, mouse,
// touchpad and keys, and swiped sideways to ask for the neighbouring photo.
//
// A photo given with its file's bytes is decoded again whenever what is shown needs more pixels
// than the fitted decode has (see PhotoSharpener); until a sharper decode arrives, the pixels at
// hand are drawn scaled.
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
    // Shows a new photo before its decode: preview (its thumbnail, or nothing) fitted where the
    // photo will be, entering as setPhoto's does. It cannot be zoomed; setDecodedPhoto() follows.
    void setPreview(const QImage &preview, int enterFrom = 0);
    // The decode of the photo whose preview is shown: drawn in the preview's place, the slide it
    // entered with going on. An empty photo (it could not be decoded) leaves the area empty.
    void setDecodedPhoto(const FittedPhoto &photo);
    // The preview's pixels, come later (from the thumbnails' worker), while it is still shown and
    // no earlier picture of the decode has taken its place.
    void refreshPreview(const QImage &preview);
    // A picture of the photo's decode still running (a progressive photo's first scans), drawn in
    // the preview's place as the preview is; setDecodedPhoto() still follows.
    void setEarlyPicture(const QImage &picture);
    // Whether a preview is shown, its photo's decode still to come.
    bool isPreview() const { return previewing; }
    // Whether there is a photo before and after this one; a swipe or key toward a missing one only
    // gives a short stop.
    void setNeighbours(bool previous, bool next);
    // The photo on side (-1 before, 1 after), decoded as setPhoto's are, for the area: drawn beside
    // this one while a swipe moves it. A new photo has none until they are given again.
    void setNeighbourImage(int side, const QImage &image);

    // Zoom relative to the fit (1 at fit).
    double zoom() const;
    bool isFitted() const { return fitted; }
    // The photo point (full-size upright pixels) under pos.
    QPointF photoPointAt(const QPointF &pos) const { return transform.toPhoto(pos); }
    QSize photoSize() const { return sharpener.photoSize(); }
    // Device pixels of the decode that covers the whole photo.
    QSize decodedSize() const { return sharpener.whole().size(); }
    // The part of the photo decoded at more detail than that, if any.
    QRect detailRegion() const { return sharpener.detailRegion(); }
    // A finger or the mouse still down, or a flick still moving the photo.
    bool isInMotion() const;

signals:
    // The user asked for the photo step rows away (-1 previous, 1 next).
    void stepRequested(int step);
    // A sharper decode arrived and is shown.
    void sharpened();
    // An earlier picture of the decode still running took the preview's place.
    void earlyPictureShown();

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

    ViewTransform fitTransform() const;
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

    PhotoSharpener::View sharpeningView() const;
    void wholeSharpened();
    void beginPhoto(int enterFrom);
    void startEntering(int enterFrom);
    const QPixmap &shownPixmap() const { return previewing ? previewPixmap : sharpener.whole(); }
    void paintPhoto(QPainter &painter);
    void paintPreview(QPainter &painter);
    void paintNeighbour(QPainter &painter, int side);

    // Shown as given, fitted by its own device pixel ratio rather than decoded for the area.
    bool prepared = false;
    // Counts the photos given, so a step can tell whether its request was answered.
    quint64 photosShown = 0;
    PhotoSharpener sharpener;
    // The thumbnail drawn while the photo's decode is still to come.
    bool previewing = false;
    QPixmap previewPixmap;
    // The preview is an earlier picture of the decode, which a thumbnail does not replace.
    bool earlyShown = false;

    ViewTransform transform;
    bool fitted = true;
    bool hasPrevious = false;
    bool hasNext = false;

    // Sideways shift of the photo while a finger swipes it or a new one slides in.
    double shift = 0;
    QVariantAnimation *shiftAnimation;
    // The photos before and after this one, drawn a width away while it is shifted.
    QImage neighbourImages[2];
    // The photo just left, drawn on the side it left to while the new one slides in.
    QPixmap outgoingPhoto;
    int outgoingSide = 0;

    PhotoGestures gestures;
    QElapsedTimer clock;
    enum class Drag { None, Swipe, Pan } drag = Drag::None;
    ViewTransform transformAtDragStart;
    QPointF pinchStartCentre;

    QTimer flickTimer;
    QPointF flickVelocity;
    qint64 lastFlickTime = 0;
};
