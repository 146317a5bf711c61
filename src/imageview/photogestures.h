// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QMap>
#include <QPointF>

// Tells what fingers (or the left mouse button, as one finger) do on the photo from their raw
// presses, moves and releases: a tap, a double tap, a one-finger drag with its speed at the end,
// or a two-finger pinch with its scale and centre. Qt's own gestures do not serve here: in Qt 6.4
// QSwipeGesture needs three fingers, and QPinchGesture on a top-level widget counts each step
// twice.
//
// Times are in milliseconds, positions in widget pixels. Each call returns what the contact
// amounted to so far, in order.
class PhotoGestures
{
public:
    struct Step
    {
        enum Kind { DragStart, Drag, DragEnd, PinchStart, Pinch, PinchEnd, Tap, DoubleTap };
        Kind kind;
        QPointF pos; // drags: where the finger is; taps: where it went down; pinches: the centre
        QPointF delta; // drags: from where it went down
        QPointF velocity; // DragEnd: pixels per millisecond over the last moves
        double scale = 1.0; // pinches: the fingers' distance over their distance at the start
        bool cancelled = false; // DragEnd: ended by a second finger or a cancel, not a release
    };

    // A press that stays within slop pixels is a tap; a second tap within doubleTapInterval ms and
    // doubleTapDistance pixels of the first is a double tap.
    PhotoGestures(int slop, int doubleTapInterval, int doubleTapDistance);

    QList<Step> press(int id, const QPointF &pos, qint64 time);
    QList<Step> move(int id, const QPointF &pos, qint64 time);
    QList<Step> release(int id, const QPointF &pos, qint64 time);
    // The system took the contact away (a popup, a window change): whatever ran ends, cancelled.
    QList<Step> cancel();

    bool isActive() const { return !fingers.isEmpty(); }

private:
    enum class State { Idle, Pressed, Dragging, Pinching, Lifting };

    QPointF pinchCentre() const;
    double pinchDistance() const;
    QPointF velocity() const;

    int tapSlop;
    int doubleTapMaxInterval;
    int doubleTapMaxDistance;

    State state = State::Idle;
    QMap<int, QPointF> fingers;
    int pinchIds[2] = {-1, -1};
    QPointF pressPos;
    double startDistance = 1.0;

    struct Sample
    {
        QPointF pos;
        qint64 time;
    };
    QList<Sample> samples;

    bool hadTap = false;
    QPointF lastTapPos;
    qint64 lastTapTime = 0;
};
