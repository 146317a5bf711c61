// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/colorscheme.h"

#include "platform/palettes.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace Platform {

namespace {

Q_LOGGING_CATEGORY(lcColorScheme, "snapdeck.colorscheme", QtWarningMsg)

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString AppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString SchemeKey = QStringLiteral("color-scheme");
// A portal being started by the bus answers well within this; one that hangs costs nothing but
// the preference.
constexpr int AnswerTimeout = 10000;

} // namespace

// Peels the D-Bus wrappers off before reading the number: a uint 1 wrapped twice is unwrapped at
// depths 0 and 1, then gives Dark. Numbers other than 1 and 2 give None.
ColorScheme::Preference preferenceOf(const QVariant &value)
{
    QVariant inner = value;
    // A bounded unwrapping: a value is nested twice at most by any portal.
    for (int depth = 0; depth < 4 && inner.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        inner = inner.value<QDBusVariant>().variant();
    // The type must match exactly, so a signed int gives None, as does the invalid QVariant that
    // answered() passes for a reply without arguments.
    if (inner.metaType() != QMetaType::fromType<uint>())
        return ColorScheme::Preference::None;
    switch (inner.toUInt()) {
    case 1:
        return ColorScheme::Preference::Dark;
    case 2:
        return ColorScheme::Preference::Light;
    default:
        return ColorScheme::Preference::None;
    }
}

// qtPalette is captured before the first setPalette below, so apply() can later leave dark for
// Qt's own palette rather than one set here.
ColorScheme::ColorScheme(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , bus(connection)
    , qtPalette(QGuiApplication::palette())
{
    QGuiApplication::setPalette(withReadableSelection(qtPalette));
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the answer is on its way is not
    // missed.
    bus.connect(PortalService, PortalPath, SettingsInterface, QStringLiteral("SettingChanged"),
                this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

// Asynchronous, so start-up does not wait for the portal. The method's name travels with the call
// because answered() needs it to decide on a second try.
void ColorScheme::read(const QString &method)
{
    QDBusMessage message
            = QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, method);
    message << AppearanceGroup << SchemeKey;
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(message, AnswerTimeout), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher *finished) { answered(finished, method); });
}

void ColorScheme::answered(QDBusPendingCallWatcher *call, const QString &method)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) {
        // Portals older than ReadOne (before version 2 of the interface) have only Read.
        if (method == QStringLiteral("ReadOne")
            && reply.error().type() == QDBusError::UnknownMethod) {
            // At most one retry, since a failing Read does not pass the test above. Returning here
            // leaves readFinished to the second answer.
            read(QStringLiteral("Read"));
            return;
        }
        qCDebug(lcColorScheme, "no colour scheme from the portal: %s",
                qUtf8Printable(reply.error().message()));
    } else if (!changeSeen) {
        // Skipped once a change signal has arrived: the answer may hold the older value and would
        // undo it.
        apply(preferenceOf(reply.reply().arguments().value(0)));
    }
    // Reached after an error or a skipped answer too, so it says that reading is over, not that a
    // preference was found.
    emit readFinished();
}

void ColorScheme::settingChanged(const QString &group, const QString &key,
                                 const QDBusVariant &value)
{
    if (group != AppearanceGroup || key != SchemeKey)
        return;
    changeSeen = true;
    apply(preferenceOf(value.variant()));
}

void ColorScheme::apply(Preference preference)
{
    // A repeated value neither resets the palette nor signals. Light to None does signal, though
    // both use the same palette.
    if (preference == current)
        return;
    current = preference;
    QGuiApplication::setPalette(preference == Preference::Dark ? darkPalette()
                                                               : withReadableSelection(qtPalette));
    emit preferenceChanged(preference);
}

} // namespace Platform
