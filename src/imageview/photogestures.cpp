// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imageview/photogestures.h"

#include <QLineF>

namespace {

// Speed is measured over the moves of this last stretch of a drag; a finger held still before it
// lifts has no speed left.
constexpr qint64 VelocityWindow = 100;

} // namespace

PhotoGestures::PhotoGestures(int slop, int doubleTapInterval, int doubleTapDistance)
    : tapSlop(slop)
    , doubleTapMaxInterval(doubleTapInterval)
    , doubleTapMaxDistance(doubleTapDistance)
{
}

// Both pinch ids must still be in fingers: QMap::value gives (0, 0) for a missing key, which would
// drag the centre towards the corner.
QPointF PhotoGestures::pinchCentre() const
{
    return (fingers.value(pinchIds[0]) + fingers.value(pinchIds[1])) / 2;
}

double PhotoGestures::pinchDistance() const
{
    return QLineF(fingers.value(pinchIds[0]), fingers.value(pinchIds[1])).length();
}

// Mean speed between the oldest and newest samples kept by move() and release(): 30 pixels in 60
// ms gives 0.5. A single sample, or no time between the two, gives zero rather than a division by
// zero.
QPointF PhotoGestures::velocity() const
{
    if (samples.size() < 2)
        return {};
    const Sample &last = samples.constLast();
    const Sample &first = samples.constFirst();
    if (last.time <= first.time)
        return {};
    return (last.pos - first.pos) / double(last.time - first.time);
}

// A second finger turns a press or a drag into a pinch. One landing while Lifting, or a third one,
// is recorded but starts nothing.
QList<PhotoGestures::Step> PhotoGestures::press(int id, const QPointF &pos, qint64 time)
{
    QList<Step> steps;
    fingers.insert(id, pos);
    if (fingers.size() == 1) {
        state = State::Pressed;
        pressPos = pos;
        samples = {{pos, time}};
    } else if (fingers.size() == 2 && (state == State::Pressed || state == State::Dragging)) {
        if (state == State::Dragging) {
            Step end {Step::DragEnd, fingers.value(fingers.firstKey()), {}, {}, 1.0, true};
            steps.append(end);
        }
        state = State::Pinching;
        pinchIds[0] = fingers.firstKey();
        pinchIds[1] = fingers.lastKey();
        // At least 1, because scales are divided by it and two fingers may report the same point.
        startDistance = qMax(1.0, pinchDistance());
        steps.append({Step::PinchStart, pinchCentre(), {}, {}, 1.0, false});
        hadTap = false;
    }
    return steps;
}

QList<PhotoGestures::Step> PhotoGestures::move(int id, const QPointF &pos, qint64 time)
{
    QList<Step> steps;
    if (!fingers.contains(id))
        return steps;
    fingers.insert(id, pos);
    switch (state) {
    case State::Pressed: {
        const QPointF d = pos - pressPos;
        // A distance equal to the slop still counts as a tap: with a slop of 10, (6, 8) gives 100
        // and stays pressed, (7, 8) gives 113 and starts a drag.
        if (d.x() * d.x() + d.y() * d.y() <= double(tapSlop) * tapSlop)
            break;
        state = State::Dragging;
        hadTap = false;
        steps.append({Step::DragStart, pressPos, {}, {}, 1.0, false});
        // The same move also yields a Drag measured from the press, so the distance covered within
        // the slop is not lost.
        Q_FALLTHROUGH();
    }
    case State::Dragging:
        samples.append({pos, time});
        // Drops the oldest sample once the next one spans the window by itself. With samples at 0,
        // 40, 120 and 150 ms, 0 goes as 40 is 110 ms old, while 40 stays as 120 is too recent.
        while (samples.size() > 2 && time - samples.at(1).time >= VelocityWindow)
            samples.removeFirst();
        steps.append({Step::Drag, pos, pos - pressPos, {}, 1.0, false});
        break;
    case State::Pinching:
        if (id == pinchIds[0] || id == pinchIds[1])
            steps.append(
                    {Step::Pinch, pinchCentre(), {}, {}, pinchDistance() / startDistance, false});
        break;
    case State::Idle:
    case State::Lifting:
        break;
    }
    return steps;
}

QList<PhotoGestures::Step> PhotoGestures::release(int id, const QPointF &pos, qint64 time)
{
    QList<Step> steps;
    if (!fingers.contains(id))
        return steps;
    switch (state) {
    case State::Pressed:
        // Time is taken from release to release, distance from press to press. A match clears
        // hadTap, so a third quick tap starts a new pair.
        if (hadTap && time - lastTapTime <= doubleTapMaxInterval
            && QLineF(lastTapPos, pressPos).length() <= doubleTapMaxDistance) {
            hadTap = false;
            steps.append({Step::DoubleTap, pressPos, {}, {}, 1.0, false});
        } else {
            hadTap = true;
            lastTapPos = pressPos;
            lastTapTime = time;
            steps.append({Step::Tap, pressPos, {}, {}, 1.0, false});
        }
        break;
    case State::Dragging: {
        fingers.insert(id, pos);
        // No move for a whole window means the finger rested: the single sample left makes
        // velocity() return zero.
        if (time - samples.constLast().time >= VelocityWindow)
            samples = {{pos, time}};
        else if (samples.constLast().pos != pos)
            samples.append({pos, time});
        steps.append({Step::DragEnd, pos, pos - pressPos, velocity(), 1.0, false});
        break;
    }
    case State::Pinching:
        // Worked out before the finger leaves the map, as centre and distance need both. Lifting a
        // third finger ends the pinch too.
        steps.append(
                {Step::PinchEnd, pinchCentre(), {}, {}, pinchDistance() / startDistance, false});
        state = State::Lifting;
        break;
    case State::Idle:
    case State::Lifting:
        break;
    }
    fingers.remove(id);
    if (fingers.isEmpty())
        state = State::Idle;
    else if (state != State::Idle)
        state = State::Lifting;
    return steps;
}

// With fingers cleared, later moves and releases of the same contacts return nothing. A press that
// had not become a drag ends without a step.
QList<PhotoGestures::Step> PhotoGestures::cancel()
{
    QList<Step> steps;
    if (state == State::Dragging)
        steps.append({Step::DragEnd, fingers.value(fingers.firstKey()), {}, {}, 1.0, true});
    else if (state == State::Pinching)
        steps.append(
                {Step::PinchEnd, pinchCentre(), {}, {}, pinchDistance() / startDistance, false});
    fingers.clear();
    state = State::Idle;
    hadTap = false;
    return steps;
}
