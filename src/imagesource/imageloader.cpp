// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/imageloader.h"

#include "decode/inputlimits.h"
#include "decode/photoreader.h"
#include "files/filereading.h"
#include "files/nativepath.h"
#include "imagesource/discovery.h"
#include "imagesource/thumbnailworkers.h"
#include "thumbnails/guithread.h"
#include "thumbnails/thumbnailpixmapcache.h"
#include "thumbnails/thumbnailsource.h"

#include <QStandardPaths>
#include <QTimer>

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

ImageLoader::ImageLoader(const QStringList &roots, QObject *parent, Scan when)
    : QObject(parent)
    , thumbnails(std::make_shared<ThumbnailSource>())
{
    markGuiThread();
    // The icons may outlive the loader (a row taken out of the list), so they share the source.
    icons = std::make_shared<ThumbnailPixmapCache>(
            [source = thumbnails](const QString &path, const QSize &box,
                                  ThumbnailPixmapCache::Source from) {
                return from == ThumbnailPixmapCache::Source::Cache ? source->cached(path, box)
                                                                   : source->fetchAgain(path, box);
            },
            ThumbnailPixmapCache::DefaultBudget, ThumbnailWorkers::defaultCount());
    iconWorkers = new ThumbnailWorkers(thumbnails, icons, this);
    connect(iconWorkers, &ThumbnailWorkers::made, this, &ImageLoader::made);
    // One scan for both roots: its limits bound the whole start-up, not each tree.
    PhotoScan scan;
    discovery = when == Scan::Now ? &scan : nullptr;
    for (const QString &root : roots)
        scanDirectory(root);
    discovery = nullptr;
}

ImageLoader::~ImageLoader()
{
    files.clear();
    // What runs is waited for; what waits is dropped.
    delete iconWorkers;
    iconWorkers = nullptr;
}

QStringList ImageLoader::imageList() const
{
    return files;
}

QString ImageLoader::fileName(QString path)
{
    return displayName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

void ImageLoader::addImages(const QStringList &paths)
{
    // Photos arrive into a loader that left its scan to the folder watcher, so files is empty
    // at first; one that scanned itself pays for its set once.
    if (known.isEmpty())
        known = QSet<QString>(files.cbegin(), files.cend());
    for (const QString &path : paths) {
        if (!known.contains(path)) {
            known.insert(path);
            files.append(path);
        }
    }
}

void ImageLoader::scanDirectory(QString path)
{
    if (path.isNull())
        path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    resolvedRoots.append(path);
    if (!discovery) {
        rootPhotos.append(0);
        return;
    }
    const qsizetype before = discovery->photos().size();
    discovery->scan(path);
    files += discovery->photos().mid(before);
    rootPhotos.append(discovery->photos().size() - before);
}

QPixmap ImageLoader::loadScaled(QString path, QSize size)
{
    return QPixmap::fromImage(decodeScaled(readRegularFile(path, Limits::MaxFileSize), size));
}

void ImageLoader::loadIcon(QString path, QSize size)
{
    iconPath = path;
    iconSize = size;
    iconAnswered = false;
    startIconWork();
    QTimer::singleShot(IconDelay, this, &ImageLoader::doLoadIcon);
}

void ImageLoader::startIconWork()
{
    iconBox = deviceBox(iconSize, ratio);
    iconStarted = true;
    iconReady = false;
    iconImage = QImage();
    // Already being made for a row in view: that result is this one's.
    iconWorkers->request(iconPath, iconBox);
}

void ImageLoader::made(const QString &path, const QImage &image, bool fetchable)
{
    if (!iconStarted || iconReady || path != iconPath)
        return;
    iconImage = image;
    iconFetchable = fetchable;
    iconReady = true;
    deliverDueIcons();
}

void ImageLoader::forgetIcon(const QString &path)
{
    // What the queue has under way for it is dropped by the cache's new generation of it.
    icons->remove(path);
    if (path == iconPath && iconStarted && !iconAnswered)
        startIconWork();
}

bool ImageLoader::isMakingIcon(const QString &path) const
{
    // The loader's own request is in the queue too (or the running work it joined).
    return iconWorkers->isMaking(path);
}

void ImageLoader::setDevicePixelRatio(qreal devicePixelRatio)
{
    ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
}

void ImageLoader::doLoadIcon()
{
    // Fired with no request made yet, or for a screen whose ratio changed since: start it now.
    if (!iconStarted || iconBox != deviceBox(iconSize, ratio))
        startIconWork();
    ++iconsDue;
    deliverDueIcons();
}

void ImageLoader::deliverDueIcons()
{
    // Each answer may make the next request (the sequence asks from its handler), which a call
    // still due then answers, as it would have had it come later.
    while (iconsDue > 0 && iconReady) {
        --iconsDue;
        QPixmap pixmap = QPixmap::fromImage(iconImage);
        pixmap.setDevicePixelRatio(ratio);
        fetchablePath = iconFetchable ? iconPath : QString();
        fetchableKey = pixmap.cacheKey();
        iconAnswered = true;
        emit iconLoaded(iconPath, pixmap);
    }
}

bool ImageLoader::canFetchAgain(const QString &path, const QPixmap &pixmap) const
{
    return !pixmap.isNull() && !fetchablePath.isNull() && path == fetchablePath
            && pixmap.cacheKey() == fetchableKey;
}
