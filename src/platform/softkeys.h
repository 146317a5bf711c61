// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/fingersize.h"

class QAction;
class QMainWindow;
class QMenuBar;

namespace Platform {

// The roles a handheld shell gives the actions it shows on its soft-key bar.
enum class SoftKeyRole {
    NoSoftKey = 0,
    PositiveSoftKey = 1,
    NegativeSoftKey = 2,
    SelectSoftKey = 3,
};

void setSoftKeyRole(QAction *action, SoftKeyRole role);
SoftKeyRole softKeyRole(const QAction *action);

// Adds action to window. There is no soft-key bar on this platform, so a negative soft key (the
// "go back" key) is also put where users look for one: at the end of the window's menu bar, as a
// tap target, and on Escape and the platform's Back key sequence.
void addSoftKeyAction(QMainWindow *window, QAction *action);

// Whether Qt knows a touch screen among the input devices.
bool hasTouchScreen();

// Makes the soft keys on bar (its actions) finger-sized and spaced apart (FingerKeySize,
// FingerKeySpacing) on a touch screen or in a window the size of a handheld's
// (needsFingerSize()); elsewhere leaves the bar as the style draws it. Either way a key shows it is
// pressed while the finger or button is on it, in the selection's colours. For each window's bar
// as it is made.
void fitSoftKeys(QMenuBar *bar);

} // namespace Platform
