// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>
#include <QString>

namespace Platform {

// The desktop entry's id, and the icon's name in the icon theme.
QString applicationId();

// The application's icon as compiled in, at the sizes of data/icons/.
QIcon compiledIcon();
// The icon theme's, where the installed one (or the user's theme's) is there in a form Qt reads;
// null otherwise.
QIcon themeIcon();
// The theme's where it has one, otherwise the compiled-in one.
QIcon applicationIcon();

// What shells know the program by, for every window it shows: the desktop entry's id (Wayland's
// app id, with which shells find the entry and its icon) at once, and the window icon (X11's,
// applicationIcon()) as soon as the first window has been drawn. Once, right after the
// application object is made.
void setApplicationIdentity();

} // namespace Platform
