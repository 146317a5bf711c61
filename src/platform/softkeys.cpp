// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/softkeys.h"

#include <QAction>
#include <QInputDevice>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>

#include <algorithm>

namespace Platform {

namespace {

constexpr char RoleProperty[] = "_snapdeck_softKeyRole";

} // namespace

void setSoftKeyRole(QAction *action, SoftKeyRole role)
{
    // Kept as an int in a dynamic property, so a plain QAction can carry a role.
    action->setProperty(RoleProperty, static_cast<int>(role));
}

SoftKeyRole softKeyRole(const QAction *action)
{
    const QVariant role = action->property(RoleProperty);
    // An action that was given no role lacks the property and reads as NoSoftKey.
    return role.isValid() ? static_cast<SoftKeyRole>(role.toInt()) : SoftKeyRole::NoSoftKey;
}

void addSoftKeyAction(QMainWindow *window, QAction *action)
{
    window->addAction(action);
    if (softKeyRole(action) != SoftKeyRole::NegativeSoftKey)
        return;

    // Escape comes first, and a Back binding that is Escape too is not listed twice. The list
    // replaces shortcuts the action already had.
    QList<QKeySequence> keys {QKeySequence(Qt::Key_Escape)};
    for (const QKeySequence &back : QKeySequence::keyBindings(QKeySequence::Back)) {
        if (!keys.contains(back))
            keys.append(back);
    }
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->menuBar()->addAction(action);
}

bool hasTouchScreen()
{
    const QList<const QInputDevice *> devices = QInputDevice::devices();
    return std::any_of(devices.cbegin(), devices.cend(), [](const QInputDevice *device) {
        return device->type() == QInputDevice::DeviceType::TouchScreen;
    });
}

// Each call adds another helper object to bar, so call it once, when bar is already in its window:
// that window is the one watched for resizing.
void fitSoftKeys(QMenuBar *bar)
{
    fitMenuBar(bar);
}

} // namespace Platform
