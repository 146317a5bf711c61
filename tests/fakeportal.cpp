// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A stand-in for the XDG desktop portal's Settings interface on a test's private session bus: it
// answers ReadOne and Read for the appearance's colour scheme, and SetColorScheme(u), a method of
// its own, changes the scheme and sends SettingChanged as a desktop does.
//   fakeportal SCHEME [--no-read-one]
// (--no-read-one: a portal older than version 2, which has only Read.) Prints "ready" once its
// name is on the bus.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

class FakeSettings : public QDBusVirtualObject
{
public:
    FakeSettings(uint initial, bool readOne)
        : scheme(initial)
        , hasReadOne(readOne)
    {
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &bus) override
    {
        if (message.interface() != SettingsInterface)
            return false;
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if ((member == QStringLiteral("ReadOne") && hasReadOne)
            || member == QStringLiteral("Read")) {
            if (args.value(0).toString() != QStringLiteral("org.freedesktop.appearance")
                || args.value(1).toString() != QStringLiteral("color-scheme")) {
                bus.send(message.createErrorReply(
                        QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                        QStringLiteral("Requested setting not found")));
                return true;
            }
            QVariant value = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
            // Read wraps the value once more, as the portal has always done there.
            if (member == QStringLiteral("Read"))
                value = QVariant::fromValue(QDBusVariant(value));
            bus.send(message.createReply(value));
            return true;
        }
        if (member == QStringLiteral("SetColorScheme")) {
            scheme = args.value(0).toUInt();
            bus.send(message.createReply());
            QDBusMessage changed = QDBusMessage::createSignal(PortalPath, SettingsInterface,
                                                              QStringLiteral("SettingChanged"));
            changed << QStringLiteral("org.freedesktop.appearance")
                    << QStringLiteral("color-scheme")
                    << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
            bus.send(changed);
            return true;
        }
        bus.send(message.createErrorReply(QDBusError::UnknownMethod,
                                          QStringLiteral("No such method ") + member));
        return true;
    }

    QString introspect(const QString &) const override { return QString(); }

private:
    uint scheme;
    bool hasReadOne;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fakeportal SCHEME [--no-read-one]\n");
        return 2;
    }
    FakeSettings settings(args.at(1).toUInt(), !args.contains(QStringLiteral("--no-read-one")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(PortalPath, &settings)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fakeportal: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
