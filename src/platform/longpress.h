// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

class QWidget;

namespace Platform {

// Turns a press held still on a widget into a context-menu request, as a handheld shell does.
//
// A left-button press or a single touch that stays within PressSlop pixels for HoldDelay ms sends
// the widget a QContextMenuEvent at the press point, so the request travels the widget's normal
// context-menu path. The rest of that press (moves, the release) is then swallowed, so it does not
// also count as a click. A press that moves further or ends earlier is left alone.
class LongPress : public QObject
{
    Q_OBJECT

public:
    static constexpr int HoldDelay = 700;
    static constexpr int PressSlop = 8;

    // Watches target (for a scroll area, pass its viewport) and is owned by it.
    explicit LongPress(QWidget *target);

    // How long a press must be held; shells let users tune it for their hands.
    int holdDelay() const { return holdTimer.interval(); }
    void setHoldDelay(int ms) { holdTimer.setInterval(ms); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void begin(const QPoint &pos, const QPoint &globalPos);
    void moveTo(const QPoint &pos);
    void requestContextMenu();

    QWidget *target;
    QTimer holdTimer {this};
    QPoint pressPos;
    QPoint pressGlobalPos;
    // Set once the hold became a context-menu request, until that press ends.
    bool swallowing = false;
};

// True when p has moved from origin far enough to be a drag rather than a press held still.
bool movedBeyondSlop(const QPoint &origin, const QPoint &p, int slop = LongPress::PressSlop);

} // namespace Platform
