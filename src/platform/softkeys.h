// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QAction;
class QMainWindow;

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

} // namespace Platform
