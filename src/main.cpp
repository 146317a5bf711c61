// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "decode/decodermemory.h"
#include "platform/windowdecoration.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before QApplication: a platform plugin may start threads of its own.
    limitDecoderMemory();
    // Decided before Qt connects to the compositor, which reads it once.
    Platform::chooseWindowDecoration(argc, argv);
    QApplication app(argc, argv);
    // Wayland shells find the window's icon and name through the desktop entry's id.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.snapdeck.Snapdeck"));
    MainWindow window;
    window.showMaximized();
    return app.exec();
}
