// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>
#include <QString>

namespace Platform {

// The desktop entry's id, and the icon's name in the icon theme.
QString applicationId();

// The application's icon: the icon theme's, where the installed one is there in a form Qt reads,
// otherwise the same icon compiled in.
QIcon applicationIcon();

// What shells know the program by, for every window it shows: the desktop entry's id (Wayland's
// app id, with which shells find the entry and its icon) and the window icon (X11's). Once, right
// after the application object is made.
void setApplicationIdentity();

} // namespace Platform
