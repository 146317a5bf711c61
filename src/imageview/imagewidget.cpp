// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imageview/imagewidget.h"

#include "decode/photoreader.h"
#include "imageview/photowindowlog.h"
#include "platform/longpress.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>

namespace {

// Id of the mouse's left button among the fingers.
constexpr int MouseId = -1;
// A swipe this far across the widget, or a quicker flick, goes to the neighbour.
constexpr double SwipeShare = 0.15;
constexpr double FlickSpeed = 0.4; // pixels per millisecond
// Against a missing neighbour the photo follows the finger this much, then springs back.
constexpr double Resistance = 0.3;
// Pixels the photo moves toward a side with no photo before it comes back, in stepOrStop().
constexpr int StopDistance = 24;
// Plus multiplies the scale by this and minus divides by it, so one of each cancels out unless a
// limit cut in between.
constexpr double KeyZoom = 1.25;
constexpr double WheelNotchZoom = 1.2;
// Kinetic pan: the speed left after each millisecond, and the speed at which it stops.
constexpr double FlickFriction = 0.995;
// Compared with |vx| + |vy| in pixels per millisecond. A sideways flick at 0.4 falls to this after
// about 600 ms, as 0.995^600 is about 0.05.
constexpr double FlickStopSpeed = 0.02;

} // namespace

// The sharpener gets the view through this callback, so code that changes the view just schedules
// it and passes nothing. The callback reads members declared after sharpener (transform, fitted,
// gestures, flickTimer), so it must not run before construction is over.
ImageWidget::ImageWidget(QWidget *parent)
    : QWidget(parent)
    , sharpener([this] { return sharpeningView(); })
    , shiftAnimation(new QVariantAnimation(this))
    , gestures(Platform::LongPress::PressSlop,
               QGuiApplication::styleHints()->mouseDoubleClickInterval(),
               QGuiApplication::styleHints()->touchDoubleTapDistance())
{
    setContextMenuPolicy(Qt::NoContextMenu);
    // Without this attribute Qt turns touches into mouse events, and a pinch's second finger would
    // be lost.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    // Gestures and the flick both take their times from this one clock, which runs on for the
    // widget's life, so their differences are plain milliseconds.
    clock.start();

    // The animation's values reach the painting through shift, the same field a finger's swipe
    // writes directly.
    connect(shiftAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        shift = value.toDouble();
        update();
    });
    // finished() comes when an animation runs to its end, not when stop() cuts it short.
    // startEntering() relies on that: its stop() must not drop the outgoing photo beginPhoto() has
    // just kept. stopMotion() has to drop it itself.
    connect(shiftAnimation, &QAbstractAnimation::finished, this,
            [this] { outgoingPhoto = QPixmap(); });
    // About 60 steps a second. flickStep() measures the time really passed, so late ticks do not
    // slow the flick.
    flickTimer.setInterval(16);
    connect(&flickTimer, &QTimer::timeout, this, &ImageWidget::flickStep);
    connect(&sharpener, &PhotoSharpener::wholeSharpened, this, &ImageWidget::wholeSharpened);
    // A detail leaves the fit as it is, so a repaint is enough, unlike for a new whole decode.
    connect(&sharpener, &PhotoSharpener::detailSharpened, this, [this] {
        update();
        emit sharpened();
    });
    connect(&sharpener, &PhotoSharpener::detailDropped, this, qOverload<>(&QWidget::update));
}

ImageWidget::ImageWidget(QPixmap pixmap, QWidget *parent)
    : ImageWidget(parent)
{
    // Set before fitTransform() is called, which picks its formula by this flag and reads the
    // pixmap just given to the sharpener.
    prepared = true;
    sharpener.setPixmap(pixmap);
    transform = fitTransform();
}

// Common start of setPhoto() and setPreview(). It has to run before they change previewing,
// previewPixmap or the sharpener, because shownPixmap() must still give the old photo here.
void ImageWidget::beginPhoto(int enterFrom)
{
    // stepOrStop() and finishSwipe() compare this count around their signal to see whether a new
    // photo was set during it. setDecodedPhoto() does not raise it, as it completes a photo
    // already counted.
    ++photosShown;
    // A flick still running would go on panning the new photo.
    flickTimer.stop();
    // A swipe's photo goes on out the way the finger moved it; a key's new photo only slides in
    // a little, and the old one would jump, so it is not drawn.
    outgoingPhoto = enterFrom != 0 && shift != 0 && !prepared ? shownPixmap() : QPixmap();
    // A photo entering from the right (1) pushes the old one out to the left (-1).
    outgoingSide = -enterFrom;
    neighbourImages[0] = QImage();
    neighbourImages[1] = QImage();
    // Cleared after the outgoing photo was chosen above, which still needs to know how the old one
    // was shown.
    prepared = false;
    earlyShown = false;
}

void ImageWidget::startEntering(int enterFrom)
{
    // Stopping leaves shift at its last value, which the next lines use as the starting point.
    shiftAnimation->stop();
    if (enterFrom != 0) {
        // With a width of 1000 and a swipe at -300, the next photo starts at 700, just where it
        // was drawn as the neighbour, and the outgoing one, a width to its left, stays at -300.
        // With no shift, as after a key, it starts at 250.
        const double from = shift != 0 ? width() - qAbs(shift) : width() / 4.0;
        animateShift({enterFrom * from, 0}, 200);
    } else {
        shift = 0;
    }
}

void ImageWidget::setPhoto(const FittedPhoto &photo, int enterFrom)
{
    beginPhoto(enterFrom);
    previewing = false;
    previewPixmap = QPixmap();
    // The sharpener must have the photo before showFitted(), since the fit is worked out from
    // photoSize().
    sharpener.setPhoto(photo, devicePixelRatioF());
    showFitted();
    sharpener.refit((QSizeF(size()) * devicePixelRatioF()).toSize());
    startEntering(enterFrom);
}

void ImageWidget::setPreview(const QImage &preview, int enterFrom)
{
    beginPhoto(enterFrom);
    previewing = true;
    previewPixmap = QPixmap::fromImage(preview);
    // The old photo is replaced by an empty one at once, so its pixels are not kept behind the
    // preview. paintPhoto() draws previewPixmap until setDecodedPhoto() clears previewing.
    sharpener.setPhoto(FittedPhoto(), devicePixelRatioF());
    showFitted();
    startEntering(enterFrom);
}

void ImageWidget::refreshPreview(const QImage &preview)
{
    if (!previewing || earlyShown)
        return;
    previewPixmap = QPixmap::fromImage(preview);
    update();
}

void ImageWidget::setEarlyPicture(const QImage &picture)
{
    // An empty picture is passed over, so it cannot blank the preview. Later pictures of the same
    // decode may each replace the one before.
    if (!previewing || picture.isNull())
        return;
    earlyShown = true;
    previewPixmap = QPixmap::fromImage(picture);
    update();
    emit earlyPictureShown();
}

// Does not go through beginPhoto(): shift, the running slide, the neighbours and the outgoing
// photo stay as they are, so only the pixels change. A decode that comes when no preview is shown
// is ignored.
void ImageWidget::setDecodedPhoto(const FittedPhoto &photo)
{
    if (!previewing)
        return;
    const PhotoWindowTiming timing("decoded photo taken");
    previewing = false;
    previewPixmap = QPixmap();
    sharpener.setPhoto(photo, devicePixelRatioF());
    // Nothing zooms a preview, so the view is still at the fit.
    transform = fitTransform();
    sharpener.refit((QSizeF(size()) * devicePixelRatioF()).toSize());
    update();
    emit sharpened();
}

void ImageWidget::setNeighbours(bool previous, bool next)
{
    hasPrevious = previous;
    hasNext = next;
}

void ImageWidget::setNeighbourImage(int side, const QImage &image)
{
    // Index 0 holds the photo before, 1 the one after.
    neighbourImages[side > 0 ? 1 : 0] = image;
    // Repaints only if that side is in view: a shift of -50 uncovers the right, so an image for
    // side 1 needs drawing and one for side -1 does not.
    if (shift != 0 && (shift < 0) == (side > 0))
        update();
}

double ImageWidget::zoom() const
{
    return transform.scale / fitTransform().scale;
}

// Worked out anew on each call from the current size and device pixel ratio, so there is no stored
// fit to go stale.
ViewTransform ImageWidget::fitTransform() const
{
    if (prepared) {
        const QPixmap &pixmap = sharpener.whole();
        ViewTransform fit;
        // One image pixel to one device pixel: at a pixel ratio of 2 the scale is 0.5, and 800
        // pixels take up 400 widget units.
        fit.scale = 1.0 / pixmap.devicePixelRatio();
        fit.offset = centredOrigin(size(), pixmap.deviceIndependentSize().toSize());
        return fit;
    }
    return fittedTransform(photoSize(), size(), devicePixelRatioF());
}

double ImageWidget::maximumScale() const
{
    // The double tap's zoom is always within the limit, so zoomTo() does not cut it short even for
    // a small photo.
    return std::max(maxScale(photoSize(), size(), devicePixelRatioF()),
                    fitTransform().scale * DoubleTapZoom);
}

// The one way back to the fitted state. The flag decides more than the drawing: when it is set,
// drags swipe and arrow keys step; when it is not, both pan.
void ImageWidget::showFitted()
{
    transform = fitTransform();
    fitted = true;
    sharpener.dropDetail();
    update();
}

void ImageWidget::zoomTo(double scale, const QPointF &anchor)
{
    // During a preview or after a failed decode there may be no photo size to scale or clamp
    // against.
    if (photoSize().isEmpty())
        return;
    const ViewTransform fit = fitTransform();
    scale = std::clamp(scale, fit.scale, maximumScale());
    // The margin absorbs rounding, so zooming in and back out by the same factors ends in the
    // fitted state, not a hair above it where drags would still pan.
    if (scale <= fit.scale * 1.0001) {
        showFitted();
        return;
    }
    transform = clampedTransform(zoomedAbout(transform, scale, anchor), photoSize(), size());
    fitted = false;
    update();
    // schedule() serves steps that may be followed by more, such as wheel turns and key presses;
    // scheduleNow() is called where a movement has ended.
    sharpener.schedule();
}

void ImageWidget::toggleZoomAt(const QPointF &pos)
{
    if (fitted)
        zoomTo(fitTransform().scale * DoubleTapZoom, pos);
    else
        showFitted();
}

void ImageWidget::panBy(const QPointF &delta)
{
    ViewTransform moved = transform;
    moved.offset += delta;
    transform = clampedTransform(moved, photoSize(), size());
    update();
    sharpener.schedule();
}

// Asks for the neighbour, or nudges the photo if there is none. For step 1 the shift runs 0, -24,
// 0 within 250 ms.
void ImageWidget::stepOrStop(int step)
{
    if (step > 0 ? hasNext : hasPrevious) {
        const quint64 before = photosShown;
        emit stepRequested(step);
        // The new photo has already started its own slide, which the nudge below would replace. If
        // the request brought no photo, the nudge shows that the key was noticed.
        if (photosShown != before)
            return;
    }
    // Nothing that way: nudge the photo toward it and back.
    animateShift({0.0, -step * double(StopDistance), 0.0}, 250);
}

void ImageWidget::finishSwipe(double dx, double vx, bool cancelled)
{
    // A dx of 0 counts as step -1, but is neither far nor quick, so it just springs back.
    const int step = dx < 0 ? 1 : -1;
    // dx is the finger's own distance, not the damped shift: in a widget 1000 wide it must pass
    // 150.
    const bool far = qAbs(dx) > width() * SwipeShare;
    // A flick counts only if the finger was still going the way it had moved, so pulling back at
    // the last moment calls the swipe off. The least distance keeps a jerky press from being one.
    const bool quick = qAbs(vx) > FlickSpeed && (vx < 0) == (dx < 0)
            && qAbs(dx) > 2 * Platform::LongPress::PressSlop;
    // Cancelled, too short, without a neighbour or unanswered, the swipe ends below, sliding from
    // the current shift back to 0.
    if (!cancelled && (far || quick) && (step > 0 ? hasNext : hasPrevious)) {
        const quint64 before = photosShown;
        emit stepRequested(step);
        if (photosShown != before)
            return;
    }
    animateShift({shift, 0.0}, 200);
}

void ImageWidget::animateShift(const QList<double> &values, int duration)
{
    shiftAnimation->stop();
    shiftAnimation->setDuration(duration);
    shiftAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Old keys must go first, or the middle key of a three-value nudge would bend the next
    // two-value slide.
    shiftAnimation->setKeyValues({});
    // Spreads the values evenly: three land at 0, 0.5 and 1, two at 0 and 1. A single value goes
    // to 1, which avoids dividing by zero.
    for (int i = 0; i < values.size(); ++i)
        shiftAnimation->setKeyValueAt(values.size() == 1 ? 1.0 : double(i) / (values.size() - 1),
                                      values.at(i));
    shiftAnimation->start();
}

void ImageWidget::stopMotion()
{
    flickTimer.stop();
    // A shift held by a finger has no animation running and is left alone here; PinchStart clears
    // that case itself.
    if (shiftAnimation->state() == QAbstractAnimation::Running) {
        shiftAnimation->stop();
        shift = 0;
        outgoingPhoto = QPixmap();
        update();
    }
}

void ImageWidget::flickStep()
{
    const qint64 t = now();
    // At least 1 ms, since two ticks in the same millisecond would move nothing and be taken for a
    // photo stopped at its edge.
    const double dt = qMax<qint64>(1, t - lastFlickTime);
    lastFlickTime = t;
    const ViewTransform before = transform;
    ViewTransform moved = transform;
    // At 1 pixel per millisecond a 16 ms step moves the photo 16 pixels, then friction leaves a
    // speed of about 0.92.
    moved.offset += flickVelocity * dt;
    transform = clampedTransform(moved, photoSize(), size());
    flickVelocity *= qPow(FlickFriction, dt);
    update();
    // The clamp held it in both directions. Stopped at one edge only, the photo goes on sliding
    // along it.
    const bool still = transform.offset == before.offset;
    if (still || qAbs(flickVelocity.x()) + qAbs(flickVelocity.y()) < FlickStopSpeed) {
        // The timer stops before the sharpener is called, as isInMotion() counts an active timer
        // and the view would still be reported as moving.
        flickTimer.stop();
        sharpener.scheduleNow();
    }
}

// Carries out what the gesture recogniser made of fingers or mouse, in the order given.
void ImageWidget::handle(const QList<PhotoGestures::Step> &steps)
{
    using Step = PhotoGestures::Step;
    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::DragStart:
            stopMotion();
            // Chosen once for the whole drag from the state at its start, so a drag does not turn
            // from swipe to pan midway.
            drag = fitted ? Drag::Swipe : Drag::Pan;
            transformAtDragStart = transform;
            break;
        case Step::Drag:
            if (drag == Drag::Pan) {
                // Deltas count from the drag's start and are applied to the transform saved there,
                // so clamping does not add up: pulled 100 past an edge, the photo moves again only
                // when the finger has come back those 100.
                ViewTransform moved = transformAtDragStart;
                moved.offset += step.delta;
                transform = clampedTransform(moved, photoSize(), size());
            } else if (drag == Drag::Swipe) {
                const double dx = step.delta.x();
                const bool open = dx < 0 ? hasNext : hasPrevious;
                // With no next photo, a finger 100 to the left moves the photo 30.
                shift = open ? dx : dx * Resistance;
            }
            update();
            break;
        case Step::DragEnd:
            if (drag == Drag::Pan) {
                if (!step.cancelled && !step.velocity.isNull()) {
                    flickVelocity = step.velocity;
                    // The first step's time counts from here, not from the end of some earlier
                    // flick, which would make the photo leap.
                    lastFlickTime = now();
                    flickTimer.start();
                } else {
                    sharpener.scheduleNow();
                }
            } else if (drag == Drag::Swipe) {
                finishSwipe(step.delta.x(), step.velocity.x(), step.cancelled);
            }
            drag = Drag::None;
            break;
        case Step::PinchStart:
            stopMotion();
            shiftAnimation->stop();
            // stopMotion() resets shift only for a running slide. A second finger landing in the
            // middle of a swipe finds it set by the first, and the pinch must start unshifted.
            shift = 0;
            transformAtDragStart = transform;
            pinchStartCentre = step.pos;
            break;
        case Step::Pinch: {
            if (photoSize().isEmpty())
                break;
            const ViewTransform fit = fitTransform();
            // step.scale is relative to the pinch's start: from 0.5, a factor of 1.5 gives 0.75,
            // then held between the fit and the maximum.
            const double scale = std::clamp(transformAtDragStart.scale * step.scale, fit.scale,
                                            maximumScale());
            ViewTransform pinched = zoomedAbout(transformAtDragStart, scale, pinchStartCentre);
            // Zooming about the starting centre and then adding the centre's own movement keeps
            // the photo under the fingers, so two fingers can zoom and pan at once.
            pinched.offset += step.pos - pinchStartCentre;
            transform = clampedTransform(pinched, photoSize(), size());
            // Stays false even when the pinch is held at the fit's scale; PinchEnd decides whether
            // it ended fitted.
            fitted = false;
            update();
            break;
        }
        case Step::PinchEnd:
            if (transform.scale <= fitTransform().scale * 1.0001)
                showFitted();
            else
                sharpener.scheduleNow();
            break;
        case Step::Tap:
            break;
        case Step::DoubleTap:
            toggleZoomAt(step.pos);
            // toggleZoomAt() has asked for a later sharpening, but no more movement is expected,
            // so it is brought forward. Back at the fit there is no detail to ask for.
            if (!fitted)
                sharpener.scheduleNow();
            break;
        }
    }
}

bool ImageWidget::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        // One event may carry several fingers in different states, so each is passed on by its own
        // id.
        for (const QEventPoint &point : touch->points()) {
            switch (point.state()) {
            case QEventPoint::Pressed:
                handle(gestures.press(point.id(), point.position(), now()));
                break;
            case QEventPoint::Updated:
                handle(gestures.move(point.id(), point.position(), now()));
                break;
            case QEventPoint::Released:
                handle(gestures.release(point.id(), point.position(), now()));
                break;
            default:
                break;
            }
        }
        // Taken, so Qt makes no mouse events of it: a finger never clicks as well.
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        handle(gestures.cancel());
        event->accept();
        return true;
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            stopMotion();
            break;
        case Qt::ZoomNativeGesture:
            // The value is the change since the last such event: 0.05 makes the photo 5 % larger
            // about the pointer.
            zoomTo(transform.scale * (1 + gesture->value()), gesture->position());
            break;
        case Qt::SmartZoomNativeGesture:
            toggleZoomAt(gesture->position());
            break;
        case Qt::EndNativeGesture:
            sharpener.scheduleNow();
            break;
        default:
            break;
        }
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

void ImageWidget::mousePressEvent(QMouseEvent *event)
{
    // A press Qt made from a touch would count the same finger twice. Ignored events, other
    // buttons' among them, go on to the parent.
    if (event->source() == Qt::MouseEventSynthesizedByQt || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    handle(gestures.press(MouseId, event->position(), now()));
}

void ImageWidget::mouseMoveEvent(QMouseEvent *event)
{
    // A move has no button of its own, so the buttons held down are checked instead.
    if (event->source() == Qt::MouseEventSynthesizedByQt || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    handle(gestures.move(MouseId, event->position(), now()));
}

void ImageWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->source() == Qt::MouseEventSynthesizedByQt || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    handle(gestures.release(MouseId, event->position(), now()));
}

// Where both events are sent, the check keeps MouseId from being pressed twice without a release.
void ImageWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Some platforms (xcb) send the second press of a double click as this event alone, others
    // a press before it. Either way it is a press to the gestures, which tell the double tap.
    if (!gestures.isActive())
        mousePressEvent(event);
    else
        event->accept();
}

void ImageWidget::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch is 120: two notches zoom by 1.44, one back by 1/1.2. As a power, eight small
        // turns of 15 come to the same as one notch.
        zoomTo(transform.scale * qPow(WheelNotchZoom, event->angleDelta().y() / 120.0),
               event->position());
    } else if (!fitted) {
        const QPoint pixels = event->pixelDelta();
        // Touchpads that report pixels move the photo by just those; otherwise a notch of 120 pans
        // 60.
        panBy(pixels.isNull() ? QPointF(event->angleDelta()) / 2 : QPointF(pixels));
    } else {
        // At the fit there is nothing to pan, so the parent may use the wheel.
        event->ignore();
        return;
    }
    event->accept();
}

void ImageWidget::keyPressEvent(QKeyEvent *event)
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double stepX = width() / 8.0;
    const double stepY = height() / 8.0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = event->key() == Qt::Key_Right ? 1 : -1;
        // Zoomed in, the right key looks further right, so the photo moves left by an eighth of
        // the width: 100 in a widget 800 wide.
        if (fitted)
            stepOrStop(step);
        else
            panBy(QPointF(-step * stepX, 0));
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (fitted) {
            event->ignore();
            return;
        }
        panBy(QPointF(0, event->key() == Qt::Key_Down ? -stepY : stepY));
        break;
    // Page keys go to the neighbour even when zoomed in, where the arrows pan.
    case Qt::Key_PageUp:
        stepOrStop(-1);
        break;
    case Qt::Key_PageDown:
        stepOrStop(1);
        break;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so the unshifted key works as well.
    case Qt::Key_Equal:
        zoomTo(transform.scale * KeyZoom, centre);
        break;
    case Qt::Key_Minus:
        zoomTo(transform.scale / KeyZoom, centre);
        break;
    case Qt::Key_0:
        showFitted();
        break;
    default:
        // Returns without the accept() below, which would keep unused keys from the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ImageWidget::resizeEvent(QResizeEvent *event)
{
    if (fitted || photoSize().isEmpty()) {
        transform = fitTransform();
    } else {
        // Keep the photo point at the centre where it was, at no less than the new fit. The centre
        // it was at is the old size's: the transform still places the photo in that.
        const QSize old = event->oldSize().isValid() ? event->oldSize() : size();
        const QPointF oldCentre = transform.toPhoto(QPointF(old.width(), old.height()) / 2);
        ViewTransform kept;
        // A growing widget can raise the fit above the current scale.
        kept.scale = std::max(transform.scale, fitTransform().scale);
        // With scale 1 and offset -400 in a width of 800, the centre shows photo x 800. At a width
        // of 1000 the offset becomes 500 - 800 = -300, and the centre still shows 800.
        kept.offset = QPointF(width(), height()) / 2 - oldCentre * kept.scale;
        transform = clampedTransform(kept, photoSize(), size());
        sharpener.schedule();
    }
    sharpener.refit((QSizeF(size()) * devicePixelRatioF()).toSize());
    update();
}

void ImageWidget::paintEvent(QPaintEvent *)
{
    const PhotoWindowTiming timing("paint");
    QPainter painter(this);
    const double dpr = devicePixelRatioF();
    // The shift in whole device pixels, so a fitted decode stays on the device's pixel grid.
    painter.translate(qRound(shift * dpr) / dpr, 0);
    paintPhoto(painter);
    // The neighbour is drawn under the same translation, so it moves along with the photo. A shift
    // to the left uncovers the next one.
    if (shift != 0)
        paintNeighbour(painter, shift < 0 ? 1 : -1);
}

void ImageWidget::paintPreview(QPainter &painter)
{
    if (previewPixmap.isNull())
        return;
    // Fitted and centred as the photo's fitted decode will be, so it takes the preview's place.
    const double dpr = devicePixelRatioF();
    const QSize deviceArea = (QSizeF(size()) * dpr).toSize();
    // Size and place are worked out in device pixels and divided by the ratio afterwards, so the
    // edges fall on whole device pixels.
    const QSize shownSize = fittedSize(previewPixmap.size(), deviceArea);
    const QRectF target(QPointF(centredOrigin(deviceArea, shownSize)) / dpr,
                        QSizeF(shownSize) / dpr);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, previewPixmap, QRectF(previewPixmap.rect()));
    painter.restore();
}

// Draws up to two layers: the whole photo's decode, then the sharper detail over the part it
// covers.
void ImageWidget::paintPhoto(QPainter &painter)
{
    if (previewing) {
        paintPreview(painter);
        return;
    }
    const QPixmap &whole = sharpener.whole();
    const QSize photo = photoSize();
    if (whole.isNull() || photo.isEmpty())
        return;
    const double dpr = devicePixelRatioF();
    const QImage &detail = sharpener.detail();
    const QRect region = sharpener.detailRegion();
    QRectF detailTarget;
    bool copied = false;
    if (!detail.isNull()) {
        // The region is in photo pixels, so its place follows the transform whatever resolution
        // the detail was decoded at.
        detailTarget = QRectF(transform.toWidget(region.topLeft()),
                              QSizeF(region.size()) * transform.scale);
        // One device pixel a pixel (full detail): copied at whole device pixels, a fraction of one
        // away from where it falls, rather than filtered, the costliest draw there is.
        copied = drawnOneToOne(detailTarget.size() * dpr, detail.size());
        if (copied) {
            // At a ratio of 2, a left edge at 10.3 is device pixel 20.6, so it is drawn from 21,
            // which is 10.5.
            const QPointF at
                    = QPointF(qRound(detailTarget.left() * dpr), qRound(detailTarget.top() * dpr))
                    / dpr;
            detailTarget = QRectF(at, QSizeF(detail.size()) / dpr);
        }
    }
    painter.save();
    // A detail over the whole view (as drawn, to the device pixel) hides the whole photo's
    // decode: drawing that too, scaled up many times, would double every frame's cost at 100 %.
    if (shift != 0 || !detailTarget.contains(QRectF(rect()))) {
        // Fitted, the photo takes the fitted decode's whole pixels, which may differ from its
        // exact aspect ratio by a fraction of one.
        const QRectF target = !fitted || prepared
                ? transform.shownRect(photo)
                : QRectF(transform.offset,
                         QSizeF(fittedSize(photo, (QSizeF(size()) * dpr).toSize())) / dpr);
        // Checks whether each decoded pixel meets one device pixel: a target 400 wide at ratio 2
        // matches a decode of 800. Then it is copied without filtering, which would blur it and
        // cost time.
        const bool exact = qAbs(target.width() * whole.devicePixelRatio() - whole.width()) < 0.01
                && qAbs(target.height() * whole.devicePixelRatio() - whole.height()) < 0.01;
        if (exact) {
            painter.drawPixmap(target.topLeft(), whole);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(target, whole, QRectF(whole.rect()));
        }
    }
    if (!detail.isNull()) {
        // Set either way, because drawing the whole photo above may have left smoothing on.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !copied);
        painter.drawImage(detailTarget, detail, QRectF(detail.rect()));
    }
    painter.restore();
}

void ImageWidget::paintNeighbour(QPainter &painter, int side)
{
    const QImage &image = neighbourImages[side > 0 ? 1 : 0];
    // A decoded neighbour goes before the outgoing photo, which fills the side until one is given.
    const bool hasImage = !image.isNull() && (side > 0 ? hasNext : hasPrevious);
    const bool hasOutgoing = !outgoingPhoto.isNull() && side == outgoingSide;
    if (!hasImage && !hasOutgoing)
        return;
    // Fitted as a photo shown is, a width away: decoded for another area (the window resized
    // since), it is scaled to this one until a decode for this one comes.
    const double dpr = devicePixelRatioF();
    const QSize deviceArea = (QSizeF(size()) * dpr).toSize();
    const QSize decoded = hasImage ? image.size() : outgoingPhoto.size();
    const QSize shownSize = fittedSize(decoded, deviceArea);
    const QRectF target(QPointF(centredOrigin(deviceArea, shownSize)) / dpr
                                + QPointF(side * width(), 0),
                        QSizeF(shownSize) / dpr);
    painter.save();
    // At the same size the pixels are copied as they are.
    if (shownSize != decoded)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (hasImage)
        painter.drawImage(target, image, QRectF(image.rect()));
    else
        painter.drawPixmap(target, outgoingPhoto, QRectF(outgoingPhoto.rect()));
    painter.restore();
}

PhotoSharpener::View ImageWidget::sharpeningView() const
{
    PhotoSharpener::View view;
    view.transform = transform;
    view.area = size();
    view.devicePixelRatio = devicePixelRatioF();
    view.fitted = fitted;
    // Lets the sharpener know that the view is still changing under a finger or a flick.
    view.moving = isInMotion();
    return view;
}

bool ImageWidget::isInMotion() const
{
    // A sliding shift is not counted: it moves the photo sideways without changing the transform.
    return gestures.isActive() || flickTimer.isActive();
}

void ImageWidget::wholeSharpened()
{
    // A zoomed view keeps its transform, whose scale is per photo pixel, so a decode of another
    // size is drawn in the same place.
    if (fitted)
        transform = fitTransform();
    update();
    emit sharpened();
}
