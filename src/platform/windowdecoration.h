// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/serverdecoration.h"

#include <QByteArray>

namespace Platform {

// The platform plugin Qt will load: a -platform argument, else QT_QPA_PLATFORM (its first
// choice where it lists several), else empty (Qt picks one by itself).
QByteArray requestedPlatform(int argc, char **argv, const QByteArray &environment);

// Whether the compositor needs to be asked at all: only where Qt may run on Wayland, and not
// where the user has decided about Qt's decoration already (QT_WAYLAND_DISABLE_WINDOWDECORATION).
bool mayAskCompositor(const QByteArray &platform, bool userDecided);

// Whether Qt's Wayland plugin should leave out its own title bar and frame. Qt 6.4 never asks
// for server-side decoration: it leaves the choice to the compositor, and phoc then tells it to
// draw its own (a desktop title bar on a phone). Only a compositor that takes the decoration on
// itself when asked gets windows without one; every other keeps Qt's, so the window can still be
// moved and closed.
bool leaveOutClientDecoration(ServerDecoration answer);

// Called before the QGuiApplication exists, with main's arguments: asks the compositor where
// needed and, where it decorates, turns Qt's own decoration off for every window of the program
// (the browser, the photo window, the dialogs).
void chooseWindowDecoration(int argc, char **argv);

} // namespace Platform
