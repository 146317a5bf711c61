// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/softkeys.h"

#include <QAction>
#include <QInputDevice>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>

#include <algorithm>

namespace Platform {

namespace {

constexpr char RoleProperty[] = "_snapdeck_softKeyRole";
// Room beside a key's text, so a finger that lands a little off the word still hits the key.
constexpr int FingerKeyPadding = 8;

// The application's style with larger, spaced-apart menu-bar items; everything else, and the look
// of a pressed item (the selection's colours), stays the style's own.
class FingerKeyStyle : public QProxyStyle
{
public:
    explicit FingerKeyStyle(QObject *owner)
    {
        // The bar does not own the style it is given.
        setParent(owner);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize fitted = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuBarItem) {
            fitted.rwidth() += 2 * FingerKeyPadding;
            fitted = fitted.expandedTo(FingerKeySize);
        }
        return fitted;
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_MenuBarItemSpacing)
            return std::max(FingerKeySpacing, QProxyStyle::pixelMetric(metric, option, widget));
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

void setSoftKeyRole(QAction *action, SoftKeyRole role)
{
    action->setProperty(RoleProperty, static_cast<int>(role));
}

SoftKeyRole softKeyRole(const QAction *action)
{
    const QVariant role = action->property(RoleProperty);
    return role.isValid() ? static_cast<SoftKeyRole>(role.toInt()) : SoftKeyRole::NoSoftKey;
}

void addSoftKeyAction(QMainWindow *window, QAction *action)
{
    window->addAction(action);
    if (softKeyRole(action) != SoftKeyRole::NegativeSoftKey)
        return;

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

void fitSoftKeys(QMenuBar *bar)
{
    if (!hasTouchScreen())
        return;
    bar->setStyle(new FingerKeyStyle(bar));
}

} // namespace Platform
