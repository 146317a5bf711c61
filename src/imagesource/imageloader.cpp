// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/imageloader.h"

#include "decode/decoding.h"
#include "decode/limits.h"
#include "files/filereading.h"
#include "files/nativepath.h"
#include "imagesource/discovery.h"
#include "thumbnails/thumbnailpixmapcache.h"
#include "thumbnails/thumbnailsource.h"

#include <QStandardPaths>
#include <QTimer>
#include <QtMath>

namespace {

QStringList &defaultRootList()
{
    static QStringList roots {QString::fromLatin1(ImageLoader::CameraFolder), QString()};
    return roots;
}

} // namespace

QStringList ImageLoader::defaultRoots()
{
    return defaultRootList();
}

void ImageLoader::setDefaultRoots(const QStringList &roots)
{
    defaultRootList() = roots;
}

ImageLoader::ImageLoader(QObject *parent)
    : ImageLoader(defaultRoots(), parent)
{
}

ImageLoader::ImageLoader(const QStringList &roots, QObject *parent)
    : QObject(parent)
    , iconSize(-1, -1)
    , thumbnails(std::make_shared<ThumbnailSource>())
{
    // The icons may outlive the loader (a row taken out of the list), so they share the source.
    icons = std::make_shared<ThumbnailPixmapCache>(
            [source = thumbnails](const QString &path, const QSize &box) {
                return source->fetchAgain(path, box);
            });
    // One scan for both roots: its limits bound the whole start-up, not each tree.
    PhotoScan scan;
    discovery = &scan;
    for (const QString &root : roots)
        scanDirectory(root);
    discovery = nullptr;
}

ImageLoader::~ImageLoader()
{
    files.clear();
}

QStringList ImageLoader::imageList() const
{
    return files;
}

QString ImageLoader::fileName(QString path)
{
    return displayName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

void ImageLoader::scanDirectory(QString path)
{
    if (path.isNull())
        path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const qsizetype known = discovery->photos().size();
    discovery->scan(path);
    files += discovery->photos().mid(known);
}

QPixmap ImageLoader::loadScaled(QString path, QSize size)
{
    return QPixmap::fromImage(decodeScaled(readRegularFile(path, Limits::MaxFileSize), size));
}

void ImageLoader::loadIcon(QString path, QSize size)
{
    iconPath = path;
    iconSize = size;
    QTimer::singleShot(IconDelay, this, &ImageLoader::doLoadIcon);
}

void ImageLoader::setDevicePixelRatio(qreal devicePixelRatio)
{
    ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
}

void ImageLoader::doLoadIcon()
{
    // Rounded up, so that a fractional ratio never leaves the box a pixel short of the screen's.
    const QSize box(qCeil(iconSize.width() * ratio - 0.01),
                    qCeil(iconSize.height() * ratio - 0.01));
    const Thumbnail thumbnail = thumbnails->thumbnail(iconPath, box);
    QPixmap pixmap = QPixmap::fromImage(thumbnail.image);
    pixmap.setDevicePixelRatio(ratio);
    fetchablePath = thumbnail.canFetchAgain() ? iconPath : QString();
    fetchableKey = pixmap.cacheKey();
    emit iconLoaded(iconPath, pixmap);
}

bool ImageLoader::canFetchAgain(const QString &path, const QPixmap &pixmap) const
{
    return !pixmap.isNull() && !fetchablePath.isNull() && path == fetchablePath
            && pixmap.cacheKey() == fetchableKey;
}
