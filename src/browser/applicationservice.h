// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QDBusMessage;
class QMainWindow;

// The browser as one instance on the session bus. The instance that gets the bus name first is
// the browser; a later launch hands its photos to it through the freedesktop Application
// interface (as desktop launchers and GIO do for a DBusActivatable desktop entry) and ends.
namespace SingleInstance {
constexpr char BusName[] = "org.snapdeck.Snapdeck";
constexpr char ObjectPath[] = "/org/snapdeck/Snapdeck";
constexpr char Interface[] = "org.freedesktop.Application";
// How long a launch waits for the browser to answer: it answers once it has listed the photo
// folders, which a launch at the same moment may have to wait for (their scan is bounded to 20 s).
constexpr int HandOverTimeout = 25'000;
} // namespace SingleInstance

// Holds the bus name and answers the Application interface's calls with signals, for the browser
// to act on.
class ApplicationService : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        Owned, // this instance is the browser others hand over to
        Taken, // another instance has the name
        NoBus, // no session bus (or it refused): each launch is a browser of its own
    };

    explicit ApplicationService(const QDBusConnection &bus, QObject *parent = nullptr);
    // Gives up the name and the object, if held.
    ~ApplicationService() override;

    // Makes the interface reachable at ObjectPath, then asks for BusName without queueing: of two
    // launches at the same moment, the bus gives it to one, and the other hands over.
    Claim claim();

signals:
    // Show the browser: a launch without a photo, or before photoRequested().
    void activationRequested();
    // Show path's photo (absolute, a JPEG that was readable when asked).
    void photoRequested(const QString &path);

private:
    friend class ApplicationAdaptor;
    void open(const QStringList &uris);

    QDBusConnection connection;
    bool objectRegistered = false;
    bool nameOwned = false;
};

// The org.freedesktop.Application interface of an ApplicationService. The photos come as file
// URIs; those that are not readable JPEGs are named on the browser's error output and left out.
// There are no actions.
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(ApplicationService *service);

public slots:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &actionName, const QVariantList &parameter,
                        const QVariantMap &platformData, const QDBusMessage &message);

private:
    ApplicationService *owner;
};

enum class HandOver {
    Done, // the browser answered: it shows the photos
    NoBrowser, // none holds the name any more (it has just ended)
    NoAnswer, // it did not answer in time, or answered with an error
};

// Hands uris (file URIs) to the instance that holds the bus name: Open, or Activate when there are
// none, and waits up to timeout ms for its answer; why it failed in *error. Does not start one
// through the bus.
HandOver handOverPhotos(const QDBusConnection &bus, const QStringList &uris, QString *error,
                        int timeout = SingleInstance::HandOverTimeout);

// Brings browser to the front with the photo window over it, if one is open; un-minimized.
void raiseBrowser(QMainWindow *browser);
