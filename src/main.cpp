// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/applicationservice.h"
#include "browser/mainwindow.h"
#include "browser/photoarguments.h"
#include "decode/decodermemory.h"
#include "decode/memoryrelease.h"
#include "decode/workerpool.h"
#include "files/nativepath.h"
#include "platform/appidentity.h"
#include "platform/colorscheme.h"
#include "platform/windowdecoration.h"

#include <QApplication>
#include <QDBusConnection>

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {

// The working folder as its bytes, which a name that is not UTF-8 needs; empty when it has gone.
QByteArray workingFolder()
{
    char folder[PATH_MAX];
    return ::getcwd(folder, sizeof folder) ? QByteArray(folder) : QByteArray();
}

} // namespace

int main(int argc, char *argv[])
{
    // Before QApplication: a platform plugin may start threads of its own.
    limitDecoderMemory();
    MemoryRelease::setUp();
    // Sized before anything hands work to it.
    workerPool();
    // Decided before Qt connects to the compositor, which reads it once.
    Platform::chooseWindowDecoration(argc, argv);
    QApplication app(argc, argv);
    // Wayland shells find the window's icon and name through the desktop entry's id; X11 takes
    // the icon from each window.
    Platform::setApplicationIdentity();

    // The photos named, as the bytes given (Qt has taken its own options out of argv): the desktop
    // entry's %U passes file URIs, a shell paths.
    const QByteArray folder = workingFolder();
    QStringList photos;
    for (int i = 1; i < argc; ++i) {
        const PhotoArgument photo = resolvePhotoArgument(QByteArray(argv[i]), folder);
        if (photo.path.isEmpty()) {
            std::fprintf(stderr, "snapdeck: %s: %s; showing the list\n",
                         qPrintable(printableName(pathFromNative(argv[i]))),
                         qPrintable(photo.problem));
        } else {
            photos.append(photo.path);
        }
    }

    // With a browser running, it shows the photos and this launch ends. One that has just ended
    // leaves the name free for this launch; one that does not answer leaves this launch a browser
    // of its own.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    ApplicationService service(bus);
    for (int attempt = 0; attempt < 2 && service.claim() == ApplicationService::Claim::Taken;
         ++attempt) {
        QStringList uris;
        for (const QString &photo : std::as_const(photos))
            uris.append(photoUri(photo));
        QString error;
        const HandOver handed = handOverPhotos(bus, uris, &error);
        if (handed == HandOver::Done)
            return 0;
        if (handed == HandOver::NoAnswer) {
            std::fprintf(stderr, "snapdeck: the running browser did not answer (%s)\n",
                         qPrintable(printableName(error)));
            break;
        }
    }

    // Before the first window, so it is drawn in the desktop's light or dark from the start.
    Platform::ColorScheme colorScheme(bus);
    MainWindow window;
    QObject::connect(&service, &ApplicationService::activationRequested, &window,
                     [&window] { raiseBrowser(&window); });
    QObject::connect(&service, &ApplicationService::photoRequested, &window,
                     &MainWindow::showPhoto);
    window.showMaximized();
    if (!photos.isEmpty())
        window.showPhoto(photos.first());
    return app.exec();
}
