// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/appidentity.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

// Outside any namespace, as Qt's resource initialiser must be called.
static void loadCompiledIcon()
{
    // The resources of a static library are only linked in when asked for by name.
    Q_INIT_RESOURCE(icons);
}

namespace Platform {

namespace {

// Gives the application its icon once the first window has been drawn: looking it up in the
// theme reads the theme's folders, and the first image read has Qt look through its image
// plugins, several milliseconds that the first frame does not wait for.
class IconAfterFirstFrame : public QObject
{
public:
    explicit IconAfterFirstFrame(QObject *application)
        : QObject(application)
    {
        application->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget window paints as it handles its first expose.
        if (event->type() == QEvent::Expose) {
            watched->removeEventFilter(this);
            QCoreApplication::instance()->removeEventFilter(this);
            // Two turns of the event loop: after what the first paint itself queued as well.
            QTimer::singleShot(0, this, [this] {
                QTimer::singleShot(0, this, [this] {
                    QGuiApplication::setWindowIcon(applicationIcon());
                    deleteLater();
                });
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QString applicationId()
{
    return QStringLiteral("org.snapdeck.Snapdeck");
}

QIcon compiledIcon()
{
    loadCompiledIcon();
    QIcon compiled;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        compiled.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return compiled;
}

QIcon themeIcon()
{
    const QIcon themed = QIcon::fromTheme(applicationId());
    // A theme that has the icon only in a form Qt cannot read (SVG without Qt's SVG plugin) gives
    // an icon of no sizes.
    return themed.availableSizes().isEmpty() ? QIcon() : themed;
}

QIcon applicationIcon()
{
    const QIcon themed = themeIcon();
    return themed.isNull() ? compiledIcon() : themed;
}

void setApplicationIdentity()
{
    QGuiApplication::setDesktopFileName(applicationId());
    new IconAfterFirstFrame(QCoreApplication::instance());
}

} // namespace Platform
