// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/appidentity.h"

#include <QGuiApplication>

// Outside any namespace, as Qt's resource initialiser must be called.
static void loadCompiledIcon()
{
    // The resources of a static library are only linked in when asked for by name.
    Q_INIT_RESOURCE(icons);
}

namespace Platform {

QString applicationId()
{
    return QStringLiteral("org.snapdeck.Snapdeck");
}

QIcon applicationIcon()
{
    loadCompiledIcon();
    QIcon compiled;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        compiled.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(applicationId(), compiled);
}

void setApplicationIdentity()
{
    QGuiApplication::setDesktopFileName(applicationId());
    QGuiApplication::setWindowIcon(applicationIcon());
}

} // namespace Platform
