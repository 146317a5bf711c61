// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/thumbnailicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// Draws like the engine behind QIcon(QPixmap) does with its single pixmap, so a row looks the
// same whichever kind of icon it holds; only the pixels come from ThumbnailIcons.
class ThumbnailIconEngine : public QIconEngine
{
public:
    ThumbnailIconEngine(std::shared_ptr<ThumbnailIcons> icons, QString path, QSize size,
                        qreal devicePixelRatio)
        : icons(std::move(icons))
        , path(std::move(path))
        , size(size)
        , devicePixelRatio(devicePixelRatio)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice *device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        const QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        if (!pm.isNull())
            painter->drawPixmap(rect, pm);
    }

    // The pixmap's own size, shrunk to fit the request but never grown.
    QSize actualSize(const QSize &request, QIcon::Mode, QIcon::State) override
    {
        QSize actual = size;
        if (actual.width() > request.width() || actual.height() > request.height())
            actual.scale(request, Qt::KeepAspectRatio);
        return actual;
    }

    QPixmap pixmap(const QSize &request, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm = icons->pixmap(path, size, devicePixelRatio);
        if (pm.isNull())
            return pm;
        const QSize actual = actualSize(request, mode, state);
        if (pm.size() != actual)
            pm = pm.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            // Selected and disabled rows tint their thumbnail as the style does for any icon.
            if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
                QStyleOption option;
                option.palette = QGuiApplication::palette();
                const QPixmap generated = app->style()->generatedIconPixmap(mode, pm, &option);
                if (!generated.isNull())
                    pm = generated;
            }
        }
        return pm;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {size}; }
    QIconEngine *clone() const override { return new ThumbnailIconEngine(*this); }
    QString key() const override { return QStringLiteral("snapdeck-thumbnail"); }
    // A row that once got a thumbnail keeps having one, in memory or not.
    bool isNull() override { return false; }

private:
    std::shared_ptr<ThumbnailIcons> icons;
    QString path;
    QSize size; // device pixels
    qreal devicePixelRatio;
};

} // namespace

qsizetype pixmapBytes(const QPixmap &pixmap)
{
    return qsizetype(pixmap.width()) * pixmap.height() * qMax(1, pixmap.depth() / 8);
}

ThumbnailIcons::ThumbnailIcons(Fetch fetch, qsizetype budget)
    : fetch(std::move(fetch))
    , pixels(budget)
{
}

QIcon ThumbnailIcons::icon(const std::shared_ptr<ThumbnailIcons> &icons, const QString &path,
                           const QPixmap &pixmap)
{
    icons->unfetchable.remove(path);
    icons->remember(path, pixmap);
    return QIcon(new ThumbnailIconEngine(icons, path, pixmap.size(), pixmap.devicePixelRatio()));
}

QPixmap ThumbnailIcons::pixmap(const QString &path, const QSize &size, qreal devicePixelRatio)
{
    if (const QPixmap *held = pixels.object(path); held && held->size() == size)
        return *held;
    if (unfetchable.contains(path))
        return QPixmap();

    ++fetches;
    QImage image = fetch(path, size);
    if (image.isNull()) {
        unfetchable.insert(path);
        return QPixmap();
    }
    // The fetched thumbnail may be a pixel off the first one where the two were fitted from
    // different sizes; the row was laid out for the first.
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pm = QPixmap::fromImage(std::move(image));
    pm.setDevicePixelRatio(devicePixelRatio);
    remember(path, pm);
    return pm;
}

void ThumbnailIcons::remember(const QString &path, const QPixmap &pixmap)
{
    // A pixmap larger than the whole budget is not kept; QCache drops it at once.
    pixels.insert(path, new QPixmap(pixmap), pixmapBytes(pixmap));
}
