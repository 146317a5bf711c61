// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imageview/imagewidget.h"

#include "decode/decoding.h"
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
constexpr int StopDistance = 24;
constexpr double KeyZoom = 1.25;
constexpr double WheelNotchZoom = 1.2;
// Kinetic pan: the speed left after each millisecond, and the speed at which it stops.
constexpr double FlickFriction = 0.995;
constexpr double FlickStopSpeed = 0.02;
// After the last zoom or pan step, the sharper decode waits this long for another.
constexpr int SharpenDelay = 150;
// A decode of the whole photo at the zoomed scale is kept while it is no larger than this many
// times the area's own pixels; beyond it only the part in view (and a margin) is decoded.
constexpr double WholeDecodeShare = 4.0;
constexpr double DetailMargin = 0.25;

} // namespace

QPoint centredOrigin(const QSize &areaSize, const QSize &pixmapSize)
{
    return {(areaSize.width() - pixmapSize.width()) / 2,
            (areaSize.height() - pixmapSize.height()) / 2};
}

ImageWidget::ImageWidget(QWidget *parent)
    : QWidget(parent)
    , shiftAnimation(new QVariantAnimation(this))
    , gestures(Platform::LongPress::PressSlop,
               QGuiApplication::styleHints()->mouseDoubleClickInterval(),
               QGuiApplication::styleHints()->touchDoubleTapDistance())
{
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    clock.start();

    connect(shiftAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        shift = value.toDouble();
        update();
    });
    flickTimer.setInterval(16);
    connect(&flickTimer, &QTimer::timeout, this, &ImageWidget::flickStep);
    sharpenTimer.setSingleShot(true);
    sharpenTimer.setInterval(SharpenDelay);
    connect(&sharpenTimer, &QTimer::timeout, this, &ImageWidget::sharpen);
    connect(&baseDecoder, &BackgroundDecoder::decoded, this, &ImageWidget::baseDecoded);
    connect(&detailDecoder, &BackgroundDecoder::decoded, this, &ImageWidget::detailDecoded);
}

ImageWidget::ImageWidget(QPixmap pixmap, QWidget *parent)
    : ImageWidget(parent)
{
    prepared = true;
    base = pixmap;
    photo = pixmap.size();
    view = fitView();
}

void ImageWidget::setPhoto(const FittedPhoto &photo, int enterFrom)
{
    ++generation;
    baseDecoder.cancel();
    detailDecoder.cancel();
    sharpenTimer.stop();
    flickTimer.stop();
    prepared = false;
    data = photo.data;
    this->photo = photo.size;
    base = QPixmap::fromImage(photo.image);
    base.setDevicePixelRatio(devicePixelRatioF());
    detail = QPixmap();
    showFitted();
    refit();

    shiftAnimation->stop();
    if (enterFrom != 0) {
        const double from = shift != 0 ? width() - qAbs(shift) : width() / 4.0;
        animateShift({enterFrom * from, 0}, 200);
    } else {
        shift = 0;
    }
}

void ImageWidget::setNeighbours(bool previous, bool next)
{
    hasPrevious = previous;
    hasNext = next;
}

double ImageWidget::zoom() const
{
    return view.scale / fitView().scale;
}

PhotoView ImageWidget::fitView() const
{
    if (prepared) {
        PhotoView fit;
        fit.scale = 1.0 / base.devicePixelRatio();
        fit.offset = centredOrigin(size(), base.deviceIndependentSize().toSize());
        return fit;
    }
    return fittedView(photo, size(), devicePixelRatioF());
}

double ImageWidget::maximumScale() const
{
    return std::max(maxScale(photo, size(), devicePixelRatioF()), fitView().scale * DoubleTapZoom);
}

void ImageWidget::showFitted()
{
    view = fitView();
    fitted = true;
    detailDecoder.cancel();
    detail = QPixmap();
    update();
}

void ImageWidget::zoomTo(double scale, const QPointF &anchor)
{
    if (photo.isEmpty())
        return;
    const PhotoView fit = fitView();
    scale = std::clamp(scale, fit.scale, maximumScale());
    if (scale <= fit.scale * 1.0001) {
        showFitted();
        return;
    }
    view = clampedView(zoomedAbout(view, scale, anchor), photo, size());
    fitted = false;
    update();
    scheduleSharpen();
}

void ImageWidget::toggleZoomAt(const QPointF &pos)
{
    if (fitted)
        zoomTo(fitView().scale * DoubleTapZoom, pos);
    else
        showFitted();
}

void ImageWidget::panBy(const QPointF &delta)
{
    PhotoView moved = view;
    moved.offset += delta;
    view = clampedView(moved, photo, size());
    update();
    scheduleSharpen();
}

void ImageWidget::stepOrStop(int step)
{
    if (step > 0 ? hasNext : hasPrevious) {
        const quint64 before = generation;
        emit stepRequested(step);
        if (generation != before)
            return;
    }
    // Nothing that way: nudge the photo toward it and back.
    animateShift({0.0, -step * double(StopDistance), 0.0}, 250);
}

void ImageWidget::finishSwipe(double dx, double vx, bool cancelled)
{
    const int step = dx < 0 ? 1 : -1;
    const bool far = qAbs(dx) > width() * SwipeShare;
    const bool quick = qAbs(vx) > FlickSpeed && (vx < 0) == (dx < 0)
            && qAbs(dx) > 2 * Platform::LongPress::PressSlop;
    if (!cancelled && (far || quick) && (step > 0 ? hasNext : hasPrevious)) {
        const quint64 before = generation;
        emit stepRequested(step);
        if (generation != before)
            return;
    }
    animateShift({shift, 0.0}, 200);
}

void ImageWidget::animateShift(const QList<double> &values, int duration)
{
    shiftAnimation->stop();
    shiftAnimation->setDuration(duration);
    shiftAnimation->setEasingCurve(QEasingCurve::OutCubic);
    shiftAnimation->setKeyValues({});
    for (int i = 0; i < values.size(); ++i)
        shiftAnimation->setKeyValueAt(values.size() == 1 ? 1.0 : double(i) / (values.size() - 1),
                                      values.at(i));
    shiftAnimation->start();
}

void ImageWidget::stopMotion()
{
    flickTimer.stop();
    if (shiftAnimation->state() == QAbstractAnimation::Running) {
        shiftAnimation->stop();
        shift = 0;
        update();
    }
}

void ImageWidget::flickStep()
{
    const qint64 t = now();
    const double dt = qMax<qint64>(1, t - lastFlickTime);
    lastFlickTime = t;
    const PhotoView before = view;
    PhotoView moved = view;
    moved.offset += flickVelocity * dt;
    view = clampedView(moved, photo, size());
    flickVelocity *= qPow(FlickFriction, dt);
    update();
    const bool still = view.offset == before.offset;
    if (still || qAbs(flickVelocity.x()) + qAbs(flickVelocity.y()) < FlickStopSpeed) {
        flickTimer.stop();
        scheduleSharpen();
    }
}

void ImageWidget::handle(const QList<PhotoGestures::Step> &steps)
{
    using Step = PhotoGestures::Step;
    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::DragStart:
            stopMotion();
            drag = fitted ? Drag::Swipe : Drag::Pan;
            dragStart = view;
            break;
        case Step::Drag:
            if (drag == Drag::Pan) {
                PhotoView moved = dragStart;
                moved.offset += step.delta;
                view = clampedView(moved, photo, size());
            } else if (drag == Drag::Swipe) {
                const double dx = step.delta.x();
                const bool open = dx < 0 ? hasNext : hasPrevious;
                shift = open ? dx : dx * Resistance;
            }
            update();
            break;
        case Step::DragEnd:
            if (drag == Drag::Pan) {
                if (!step.cancelled && !step.velocity.isNull()) {
                    flickVelocity = step.velocity;
                    lastFlickTime = now();
                    flickTimer.start();
                } else {
                    scheduleSharpen();
                }
            } else if (drag == Drag::Swipe) {
                finishSwipe(step.delta.x(), step.velocity.x(), step.cancelled);
            }
            drag = Drag::None;
            break;
        case Step::PinchStart:
            stopMotion();
            shiftAnimation->stop();
            shift = 0;
            dragStart = view;
            pinchStartCentre = step.pos;
            break;
        case Step::Pinch: {
            if (photo.isEmpty())
                break;
            const PhotoView fit = fitView();
            const double scale
                    = std::clamp(dragStart.scale * step.scale, fit.scale, maximumScale());
            PhotoView pinched = zoomedAbout(dragStart, scale, pinchStartCentre);
            pinched.offset += step.pos - pinchStartCentre;
            view = clampedView(pinched, photo, size());
            fitted = false;
            update();
            break;
        }
        case Step::PinchEnd:
            if (view.scale <= fitView().scale * 1.0001)
                showFitted();
            else
                scheduleSharpen();
            break;
        case Step::Tap:
            break;
        case Step::DoubleTap:
            toggleZoomAt(step.pos);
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
            zoomTo(view.scale * (1 + gesture->value()), gesture->position());
            break;
        case Qt::SmartZoomNativeGesture:
            toggleZoomAt(gesture->position());
            break;
        case Qt::EndNativeGesture:
            scheduleSharpen();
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
    if (event->source() == Qt::MouseEventSynthesizedByQt || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    handle(gestures.press(MouseId, event->position(), now()));
}

void ImageWidget::mouseMoveEvent(QMouseEvent *event)
{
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
        zoomTo(view.scale * qPow(WheelNotchZoom, event->angleDelta().y() / 120.0),
               event->position());
    } else if (!fitted) {
        const QPoint pixels = event->pixelDelta();
        panBy(pixels.isNull() ? QPointF(event->angleDelta()) / 2 : QPointF(pixels));
    } else {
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
    case Qt::Key_PageUp:
        stepOrStop(-1);
        break;
    case Qt::Key_PageDown:
        stepOrStop(1);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomTo(view.scale * KeyZoom, centre);
        break;
    case Qt::Key_Minus:
        zoomTo(view.scale / KeyZoom, centre);
        break;
    case Qt::Key_0:
        showFitted();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ImageWidget::resizeEvent(QResizeEvent *)
{
    if (fitted || photo.isEmpty()) {
        view = fitView();
    } else {
        // Keep the photo point at the centre where it was, at no less than the new fit.
        const QPointF oldCentre = view.toPhoto(QPointF(width(), height()) / 2);
        PhotoView kept;
        kept.scale = std::max(view.scale, fitView().scale);
        kept.offset = QPointF(width(), height()) / 2 - oldCentre * kept.scale;
        view = clampedView(kept, photo, size());
        scheduleSharpen();
    }
    refit();
    update();
}

void ImageWidget::paintEvent(QPaintEvent *)
{
    if (base.isNull() || photo.isEmpty())
        return;
    QPainter painter(this);
    const double dpr = devicePixelRatioF();
    // The shift in whole device pixels, so a fitted decode stays on the device's pixel grid.
    painter.translate(qRound(shift * dpr) / dpr, 0);
    // Fitted, the photo takes the fitted decode's whole pixels, which may differ from its exact
    // aspect ratio by a fraction of one.
    const QRectF target = !fitted || prepared
            ? view.shownRect(photo)
            : QRectF(view.offset, QSizeF(fittedSize(photo, (QSizeF(size()) * dpr).toSize())) / dpr);
    const bool exact = qAbs(target.width() * base.devicePixelRatio() - base.width()) < 0.01
            && qAbs(target.height() * base.devicePixelRatio() - base.height()) < 0.01;
    if (exact) {
        painter.drawPixmap(target.topLeft(), base);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, base, QRectF(base.rect()));
    }
    if (!detail.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF detailTarget(view.toWidget(detailRect.topLeft()),
                                  QSizeF(detailRect.size()) * view.scale);
        painter.drawPixmap(detailTarget, detail, QRectF(detail.rect()));
    }
}

void ImageWidget::scheduleSharpen()
{
    if (!prepared && !data.isEmpty())
        sharpenTimer.start();
}

void ImageWidget::sharpen()
{
    if (prepared || data.isEmpty() || photo.isEmpty() || fitted)
        return;
    if (gestures.isActive() || flickTimer.isActive()) {
        sharpenTimer.start();
        return;
    }
    const double dpr = devicePixelRatioF();
    const double needed = view.scale * dpr; // device pixels per photo pixel
    const double baseDensity = double(base.width()) / photo.width();
    if (needed <= baseDensity * 1.01) {
        detail = QPixmap();
        update();
        return;
    }
    const QRect visible = visiblePhotoRect(view, photo, size());
    if (!detail.isNull() && detailRect.contains(visible)
        && qAbs(double(detail.width()) / detailRect.width() - needed) < needed * 0.01)
        return;

    const double wholePixels = photo.width() * needed * photo.height() * needed;
    const double areaPixels = width() * dpr * height() * dpr;
    const QRect region = wholePixels <= WholeDecodeShare * areaPixels
            ? QRect(QPoint(0, 0), photo)
            : visiblePhotoRect(view, photo, size(), DetailMargin);
    const QSize output = (QSizeF(region.size()) * needed).toSize().expandedTo(QSize(1, 1));
    detailDecoder.request(data, region, output, generation);
}

void ImageWidget::refit()
{
    if (prepared || data.isEmpty() || photo.isEmpty())
        return;
    const QSize deviceArea = (QSizeF(size()) * devicePixelRatioF()).toSize();
    const QSize wanted = fittedSize(photo, deviceArea);
    if (wanted == base.size() || deviceArea.isEmpty())
        return;
    baseDecoder.request(data, QRect(QPoint(0, 0), photo), deviceArea, generation);
}

void ImageWidget::baseDecoded(const QImage &image, const QRect &, quint64 tag)
{
    if (tag != generation || image.isNull())
        return;
    base = QPixmap::fromImage(image);
    base.setDevicePixelRatio(devicePixelRatioF());
    if (fitted)
        view = fitView();
    update();
    // Zoomed, the new fit may leave the detail short or make it needless.
    scheduleSharpen();
    emit sharpened();
}

void ImageWidget::detailDecoded(const QImage &image, const QRect &region, quint64 tag)
{
    if (tag != generation || image.isNull() || fitted)
        return;
    detail = QPixmap::fromImage(image);
    detailRect = region;
    update();
    emit sharpened();
}
