// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QScroller>

class QAbstractItemView;

namespace Platform {

// Finger flicks scroll an item view kinetically, as on a handheld shell, instead of dragging out a
// selection. The mouse is left alone.
//
// Qt turns the touches the scroller does not consume into mouse events as well, so while a finger
// drags the view those would still move the selection and, released over the row the finger came
// down on, click it. From the moment the scroller starts dragging until that touch ends they are
// dropped, and the selection the finger's press made is cleared.
class KineticScrolling : public QObject
{
    Q_OBJECT

public:
    // Installs itself on view's viewport, and is owned by it.
    explicit KineticScrolling(QAbstractItemView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scrollerStateChanged(QScroller::State state);

    QAbstractItemView *view;
    bool dragging = false;
};

} // namespace Platform
