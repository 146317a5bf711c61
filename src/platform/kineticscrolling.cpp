// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/kineticscrolling.h"

#include <QAbstractItemView>
#include <QMouseEvent>

namespace Platform {

// Hands touch drags on the viewport to a QScroller and drops the mouse events Qt synthesizes from
// them. The scroller's state signal sets the dragging flag; the event filter reads it and clears
// it at the release, at the next touch or on a real mouse event.
KineticScrolling::KineticScrolling(QAbstractItemView *itemView)
    : QObject(itemView->viewport())
    , view(itemView)
{
    QWidget *viewport = itemView->viewport();
    QScroller::grabGesture(viewport, QScroller::TouchGesture);
    connect(QScroller::scroller(viewport), &QScroller::stateChanged, this,
            &KineticScrolling::scrollerStateChanged);
    viewport->installEventFilter(this);
}

void KineticScrolling::scrollerStateChanged(QScroller::State state)
{
    // The flag lets the selection be cleared once per touch, even if the scroller enters Dragging
    // again during it.
    if (state == QScroller::Dragging && !dragging) {
        dragging = true;
        view->clearSelection();
    }
}

bool KineticScrolling::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
        dragging = false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->source() == Qt::MouseEventSynthesizedByQt) {
            if (!dragging)
                break;
            // The release itself is still dropped by the return below; only what follows gets
            // through.
            if (event->type() == QEvent::MouseButtonRelease)
                dragging = false; // the end of the dragging touch
            return true;
        }
        dragging = false; // a real mouse
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Platform
