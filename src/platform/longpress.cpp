// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/longpress.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWidget>

namespace Platform {

// Times a press on the target and, if it stays still long enough, sends the target a context-menu
// event. The event filter feeds mouse and touch alike into begin() and moveTo(), which start and
// stop one timer; its timeout runs requestContextMenu(). That sets swallowing, which makes the
// filter drop mouse events up to the release. Distances are compared squared: with a slop of 8, an
// offset of (5, 6) gives 61 against 64 and is still a hold, while (6, 6) gives 72 and is a move.
bool movedBeyondSlop(const QPoint &origin, const QPoint &p, int slop)
{
    const QPoint d = p - origin;
    return d.x() * d.x() + d.y() * d.y() > slop * slop;
}

LongPress::LongPress(QWidget *pressed)
    : QObject(pressed)
    , target(pressed)
{
    holdTimer.setObjectName(QStringLiteral("holdTimer")); // the tests' view of a hold underway
    holdTimer.setSingleShot(true);
    holdTimer.setInterval(HoldDelay);
    connect(&holdTimer, &QTimer::timeout, this, &LongPress::requestContextMenu);
    pressed->installEventFilter(this);
}

void LongPress::begin(const QPoint &pos, const QPoint &globalPos)
{
    // An earlier press whose release never arrived may have left this set.
    swallowing = false;
    pressPos = pos;
    pressGlobalPos = globalPos;
    holdTimer.start();
}

void LongPress::moveTo(const QPoint &pos)
{
    if (holdTimer.isActive() && movedBeyondSlop(pressPos, pos))
        holdTimer.stop();
}

void LongPress::requestContextMenu()
{
    // Set before sending: delivery is synchronous, and a handler that runs a menu's own event loop
    // can see the release before sendEvent() returns.
    swallowing = true;
    QContextMenuEvent request(QContextMenuEvent::Mouse, pressPos, pressGlobalPos);
    QCoreApplication::sendEvent(target, &request);
}

bool LongPress::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != target)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // buttons() includes the button just pressed, so equality means no other one is held.
        if (mouse->button() == Qt::LeftButton && mouse->buttons() == Qt::LeftButton)
            begin(mouse->position().toPoint(), mouse->globalPosition().toPoint());
        else
            holdTimer.stop();
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A move with no button down is hovering, not part of the held press, and passes.
        if (swallowing && mouse->buttons() != Qt::NoButton)
            return true;
        moveTo(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        holdTimer.stop();
        if (swallowing) {
            // A double-click event is dropped too, but its release is still to come, so the flag
            // stays.
            if (event->type() == QEvent::MouseButtonRelease)
                swallowing = false;
            return true;
        }
        break;
    case QEvent::TouchBegin: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->points().size() == 1) {
            const QEventPoint &point = touch->points().constFirst();
            begin(point.position().toPoint(), point.globalPosition().toPoint());
        } else {
            holdTimer.stop();
        }
        break;
    }
    case QEvent::TouchUpdate: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->points().size() != 1)
            holdTimer.stop();
        else
            moveTo(touch->points().constFirst().position().toPoint());
        break;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        holdTimer.stop();
        break;
    case QEvent::Hide:
        holdTimer.stop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Platform
