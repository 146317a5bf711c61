// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imageview/photoaccessible.h"

#include "imageview/imagewidget.h"

#include <QAccessible>
#include <QEvent>

namespace {

constexpr char AnnouncerName[] = "_snapdeck_zoomAnnouncer";

// Tells assistive technologies when what the description says of the zoom has changed. The zoom
// changes only on the user's input (keys, wheel, fingers, the button) or a resize, and is drawn
// after each change: both are watched, the input's effect looked at once it has been handled.
class ZoomAnnouncer : public QObject
{
public:
    explicit ZoomAnnouncer(ImageWidget *watched)
        : QObject(watched)
        , photo(watched)
        , said(zoomText())
    {
        setObjectName(QLatin1String(AnnouncerName));
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != photo)
            return false;
        switch (event->type()) {
        case QEvent::Paint:
            announce();
            break;
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::NativeGesture:
        case QEvent::Resize:
            if (!pending) {
                pending = true;
                QMetaObject::invokeMethod(
                        this, [this] { announce(); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QString zoomText() const
    {
        return photoDescription(QString(), photo->isFitted(), photo->zoom());
    }

    void announce()
    {
        pending = false;
        const QString now = zoomText();
        if (now == said)
            return;
        said = now;
        QAccessibleEvent changed(photo, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }

    ImageWidget *photo;
    QString said;
    bool pending = false;
};

QAccessibleInterface *photoFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(ImageWidget::staticMetaObject.className()))
        return new PhotoAccessible(static_cast<ImageWidget *>(object));
    return nullptr;
}

} // namespace

QString photoDescription(const QString &place, bool fitted, double zoom)
{
    if (fitted)
        return place;
    const QString zoomed = QStringLiteral("zoomed in %1 times").arg(zoom, 0, 'f', 1);
    return place.isEmpty() ? zoomed : place + QStringLiteral(", ") + zoomed;
}

PhotoAccessible::PhotoAccessible(ImageWidget *widget)
    : QAccessibleWidget(widget, QAccessible::Graphic)
{
    // One per photo: Qt keeps an object's interface for as long as the object lives.
    // Found by name: without a meta-object of its own, its type would match any child.
    if (!widget->findChild<QObject *>(QLatin1String(AnnouncerName), Qt::FindDirectChildrenOnly))
        new ZoomAnnouncer(widget);
}

ImageWidget *PhotoAccessible::photo() const
{
    return static_cast<ImageWidget *>(widget());
}

QString PhotoAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        const QString name = photo()->accessibleName();
        return name.isEmpty() ? photo()->window()->windowTitle() : name;
    }
    case QAccessible::Description:
        return photoDescription(photo()->accessibleDescription(), photo()->isFitted(),
                                photo()->zoom());
    default:
        return QAccessibleWidget::text(t);
    }
}

void installPhotoAccessible()
{
    // Qt asks every factory it has been given; one of ours is enough.
    static const bool installed = [] {
        QAccessible::installFactory(photoFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
