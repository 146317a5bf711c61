// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/windowdecoration.h"

#include <QtGlobal>

#include <cstring>

namespace Platform {

namespace {
constexpr char DisableVariable[] = "QT_WAYLAND_DISABLE_WINDOWDECORATION";

// What comes before the first separator, or all of text without one.
QByteArray before(const QByteArray &text, char separator)
{
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.left(at);
}

} // namespace

QByteArray requestedPlatform(int argc, char **argv, const QByteArray &environment)
{
    // Qt takes the last -platform it is given.
    QByteArray platform;
    bool given = false;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            platform = argv[i + 1];
            given = true;
        }
    }
    if (!given)
        platform = environment;
    // "wayland;xcb": the first that loads; a plugin's options follow a colon ("wayland:opt").
    return before(before(platform, ';').trimmed(), ':');
}

bool mayAskCompositor(const QByteArray &platform, bool userDecided)
{
    if (userDecided)
        return false;
    // Unset, Qt itself chooses Wayland in a Wayland session; wayland-egl and wayland-brcm are the
    // same plugin's other names.
    return platform.isEmpty() || platform.startsWith("wayland");
}

bool leaveOutClientDecoration(ServerDecoration answer)
{
    return answer == ServerDecoration::ServerSide;
}

void chooseWindowDecoration(int argc, char **argv)
{
    const QByteArray platform = requestedPlatform(argc, argv, qgetenv("QT_QPA_PLATFORM"));
    if (!mayAskCompositor(platform, qEnvironmentVariableIsSet(DisableVariable)))
        return;
    if (leaveOutClientDecoration(askServerDecoration()))
        qputenv(DisableVariable, "1");
}

} // namespace Platform
