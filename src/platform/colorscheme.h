// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPalette>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace Platform {

// Follows the desktop's light or dark preference, as the XDG desktop portal's Settings interface
// states it ("color-scheme" in "org.freedesktop.appearance"): dark gives the application a dark
// palette; no preference, light, no portal or no bus give it the palette Qt gave it. Either way its
// selection is readable (palettes.h). Asked without waiting, so start-up never stalls on the bus,
// and followed as the desktop changes it.
class ColorScheme : public QObject
{
    Q_OBJECT

public:
    // The portal's values.
    enum class Preference : uint { None = 0, Dark = 1, Light = 2 };
    Q_ENUM(Preference)

    // Sets the application's palette now, and again as the portal on bus answers and changes.
    explicit ColorScheme(const QDBusConnection &bus, QObject *parent = nullptr);

    Preference preference() const { return current; }

signals:
    // After the application's palette was set for a new preference.
    void preferenceChanged(Platform::ColorScheme::Preference preference);
    // The first read has its answer, or its failure (no portal, no such setting).
    void readFinished();

private slots:
    // The portal's SettingChanged signal: (namespace, key, value).
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &method);
    void answered(QDBusPendingCallWatcher *call, const QString &method);
    void apply(Preference preference);

    QDBusConnection bus;
    QPalette qtPalette;
    Preference current = Preference::None;
    // A change seen before the first read's answer is newer than that answer.
    bool changeSeen = false;
};

// The preference a portal's value stands for: a uint, possibly in one or more variants (the older
// Read method wraps it twice); anything else states none.
ColorScheme::Preference preferenceOf(const QVariant &value);

} // namespace Platform
