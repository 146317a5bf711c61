// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/thumbnailicon.h"

#include "imagesource/imageloader.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// Draws like the engine behind QIcon(QPixmap) does with its single pixmap, so a row looks the
// same whichever kind of icon it holds; only the pixels come from ThumbnailPixmapCache.
class ThumbnailIconEngine : public QIconEngine
{
public:
    ThumbnailIconEngine(std::shared_ptr<ThumbnailPixmapCache> pixmaps, QString forPath,
                        QSize pixelSize, qreal ratio)
        : icons(std::move(pixmaps))
        , path(std::move(forPath))
        , size(pixelSize)
        , devicePixelRatio(ratio)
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
    std::shared_ptr<ThumbnailPixmapCache> icons;
    QString path;
    QSize size; // device pixels
    qreal devicePixelRatio;
};

} // namespace

QIcon thumbnailIcon(const std::shared_ptr<ThumbnailPixmapCache> &pixmaps, const QString &path,
                    const QPixmap &pixmap)
{
    pixmaps->insert(path, pixmap);
    return QIcon(new ThumbnailIconEngine(pixmaps, path, pixmap.size(), pixmap.devicePixelRatio()));
}

QIcon listIcon(const ImageLoader &loader, const QString &path, const QPixmap &pixmap)
{
    return listIcon(loader.pixmapCache(), path, pixmap, loader.canFetchAgain(path, pixmap));
}

QIcon listIcon(const std::shared_ptr<ThumbnailPixmapCache> &pixmaps, const QString &path,
               const QPixmap &pixmap, bool fetchable)
{
    if (pixmap.isNull())
        return QIcon();
    return fetchable ? thumbnailIcon(pixmaps, path, pixmap) : QIcon(pixmap);
}
