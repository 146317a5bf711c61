// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QSize>

class QMenu;
class QMenuBar;
class QMessageBox;
class QWidget;

namespace Platform {

// The least height and width of anything a finger taps, in logical pixels: about 9 mm, as phone
// guidelines ask.
constexpr int FingerSize = 48;
// The least a soft key on the menu bar takes, and the least room between two: a finger meant for
// Back does not also hit Exit beside it.
constexpr QSize FingerKeySize {FingerSize, 56};
constexpr int FingerKeySpacing = 8;
// A window no larger than this on its short side is a phone's or a small tablet's, whatever
// pointer drives it.
constexpr int HandheldShortSide = 800;

// Whether tap targets are made finger-sized: on a touch screen, or in a window whose short side is
// at most HandheldShortSide. An empty size (a window not laid out) is no handheld's.
bool needsFingerSize(bool touchScreen, const QSize &windowSize);

// The same for the window widget is in now (for a window of its own without a parent, the screen
// it is on), with the input devices Qt knows.
bool needsFingerSize(const QWidget *widget);

// Gives menu's entries finger size where needsFingerSize() says so for the window it opens over,
// decided afresh each time it opens.
void fitMenu(QMenu *menu);

// Gives a question's buttons finger size where needsFingerSize() says so for the window it is
// asked over. For a box about to be shown.
void fitQuestion(QMessageBox *box);

// Gives bar's items (the soft keys) finger size and room between them where needsFingerSize() says
// so, decided afresh as its window is shown or resized (a phone turned, a window made smaller).
void fitMenuBar(QMenuBar *bar);

} // namespace Platform
