// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/applicationservice.h"

#include "browser/photoarguments.h"
#include "files/shortenedtext.h"
#include "platform/stackedwindow.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMainWindow>

#include <cstdio>

using namespace SingleInstance;

// Puts one browser behind a well-known D-Bus name and lets later launches hand their photos to it.
// claim() exports the object and takes the name; calls then arrive at the adaptor, which passes
// them on to the service, and the service turns them into signals. On the launching side,
// handOverPhotos() makes the matching call and sorts the outcome into done, no browser or no
// answer. raiseBrowser() brings the window and those stacked on it to the front.
ApplicationService::ApplicationService(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , connection(bus)
{
    // Parented to this object, which owns it; ExportAdaptors in claim() finds adaptors among the
    // registered object's children.
    new ApplicationAdaptor(this);
}

ApplicationService::~ApplicationService()
{
    // The name goes before the object, the reverse of claim(), so the name is not left pointing at
    // a missing object.
    if (nameOwned)
        connection.unregisterService(QString::fromLatin1(BusName));
    if (objectRegistered)
        connection.unregisterObject(QString::fromLatin1(ObjectPath));
}

ApplicationService::Claim ApplicationService::claim()
{
    if (nameOwned)
        return Claim::Owned;
    if (!connection.isConnected() || !connection.interface())
        return Claim::NoBus;
    // The object first: a call that comes as soon as the name is ours finds it.
    if (!objectRegistered) {
        objectRegistered = connection.registerObject(QString::fromLatin1(ObjectPath), this,
                                                     QDBusConnection::ExportAdaptors);
        if (!objectRegistered)
            return Claim::NoBus;
    }
    // With DontQueueService a losing process is refused at once instead of waiting in line and
    // becoming the owner later.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
            = connection.interface()->registerService(
                    QString::fromLatin1(BusName), QDBusConnectionInterface::DontQueueService,
                    QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Claim::NoBus;
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        nameOwned = true;
        return Claim::Owned;
    }
    // The loser withdraws its object and clears the flag, so a later claim() registers it afresh.
    connection.unregisterObject(QString::fromLatin1(ObjectPath));
    objectRegistered = false;
    return Claim::Taken;
}

void ApplicationService::open(const QStringList &uris)
{
    // Every photo is checked, so each one refused is named; the window shows one, the first.
    QString first;
    for (const QString &uri : uris) {
        const PhotoArgument photo = resolvePhotoArgument(uri.toUtf8(), QByteArray());
        if (!photo.path.isEmpty()) {
            if (first.isEmpty())
                first = photo.path;
            continue;
        }
        std::fprintf(stderr, "snapdeck: %s: %s\n", qPrintable(printableName(uri)),
                     qPrintable(photo.problem));
    }
    // Emitted even when the list is empty or every photo was refused, and always ahead of
    // photoRequested.
    emit activationRequested();
    if (!first.isEmpty())
        emit photoRequested(first);
}

ApplicationAdaptor::ApplicationAdaptor(ApplicationService *service)
    : QDBusAbstractAdaptor(service)
    , owner(service)
{
}

void ApplicationAdaptor::Activate(const QVariantMap &)
{
    emit owner->activationRequested();
}

void ApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &)
{
    owner->open(uris);
}

void ApplicationAdaptor::ActivateAction(const QString &actionName, const QVariantList &,
                                        const QVariantMap &, const QDBusMessage &message)
{
    // Without this, Qt would answer the void slot with an empty success reply as well; now the
    // error is the only answer.
    message.setDelayedReply(true);
    owner->connection.send(message.createErrorReply(
            QDBusError::NotSupported,
            QStringLiteral("No action %1").arg(shortenedForMessage(actionName))));
}

HandOver handOverPhotos(const QDBusConnection &bus, const QStringList &uris, QString *error,
                        int timeout)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(BusName), QString::fromLatin1(ObjectPath),
            QString::fromLatin1(Interface),
            uris.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!uris.isEmpty())
        call << uris;
    // Both methods end in a map, so even an empty one must be sent for the arguments to match the
    // adaptor's slots.
    call << QVariantMap();
    // When the browser has just ended, this launch becomes the browser itself, rather than the bus
    // starting yet another one.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeout);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return HandOver::Done;
    if (error)
        *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    const QString name = reply.errorName();
    // Only these two errors show that nobody owns the name. Others, such as a timeout, give
    // NoAnswer, since a browser may still be running.
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                    || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
            ? HandOver::NoBrowser
            : HandOver::NoAnswer;
}

void raiseBrowser(QMainWindow *browser)
{
    if (browser->isMinimized())
        browser->showMaximized();
    browser->raise();
    QWidget *top = browser;
    const QList<QMainWindow *> windows
            = browser->findChildren<QMainWindow *>(Qt::FindDirectChildrenOnly);
    // The last visible stacked window gets the focus: with A and C visible and B hidden, A and C
    // are raised and C is activated. With none, the browser itself is.
    for (QMainWindow *window : windows) {
        if (window->testAttribute(Platform::StackedWindowAttribute) && window->isVisible()) {
            window->raise();
            top = window;
        }
    }
    top->activateWindow();
}
