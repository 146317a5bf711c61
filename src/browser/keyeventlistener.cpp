// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/keyeventlistener.h"

#include <QKeyEvent>

// An event filter that turns key and mouse presses on the objects it is installed on into mode
// signals, sent again at every press because it does not remember the current mode.
KeyEventListener::KeyEventListener(QObject *parent)
    : QObject(parent)
{
}

bool KeyEventListener::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Launch8)
            emit keyboardDisabled();
        else
            emit keyboardEnabled();
        return false;
    case QEvent::MouseButtonPress:
        emit keyboardDisabled();
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}
