// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/imageloader.h"

#include "decode/photoreader.h"
#include "decode/inputlimits.h"
#include "files/filereading.h"
#include "files/nativepath.h"
#include "imagesource/discovery.h"
#include "thumbnails/guithread.h"
#include "thumbnails/thumbnailpixmapcache.h"
#include "thumbnails/thumbnailsource.h"

#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QWaitCondition>
#include <QtConcurrent>

#include <atomic>

namespace {

QStringList &defaultRootList()
{
    static QStringList roots {QString::fromLatin1(ImageLoader::CameraFolder), QString()};
    return roots;
}

} // namespace

// One request's work: made on the worker, handed over under the mutex.
struct ImageLoader::IconWork
{
    QString path;
    QSize box;
    // Set when a newer request replaced this one before the worker reached it.
    std::atomic<bool> dropped {false};
    QMutex mutex;
    QWaitCondition finished;
    bool done = false;
    Thumbnail result;
};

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
    markGuiThread();
    iconWorker.setMaxThreadCount(1);
    // The icons may outlive the loader (a row taken out of the list), so they share the source.
    icons = std::make_shared<ThumbnailPixmapCache>(
            [source = thumbnails](const QString &path, const QSize &box,
                                  ThumbnailPixmapCache::Source from) {
                return from == ThumbnailPixmapCache::Source::Cache ? source->cached(path, box)
                                                                   : source->fetchAgain(path, box);
            });
    // One scan for both roots: its limits bound the whole start-up, not each tree.
    PhotoScan scan;
    discovery = &scan;
    for (const QString &root : roots)
        scanDirectory(root);
    discovery = nullptr;
    // The set of known paths is only needed once photos arrive; it is made off the GUI thread.
    knownAtStart = QtConcurrent::run(
            [start = files] { return QSet<QString>(start.cbegin(), start.cend()); });
}

ImageLoader::~ImageLoader()
{
    files.clear();
    // At most the one piece of work running is waited for; one that has not started is not.
    if (iconWork)
        iconWork->dropped = true;
    iconWorker.clear();
    iconWorker.waitForDone();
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
    if (!knownReady) {
        // Long done by the time anything arrives (the folder watcher's first scan takes longer).
        known = knownAtStart.isFinished() ? knownAtStart.takeResult()
                                          : QSet<QString>(files.cbegin(), files.cend());
        knownReady = true;
    }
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
    startIconWork();
    QTimer::singleShot(IconDelay, this, &ImageLoader::doLoadIcon);
}

void ImageLoader::startIconWork()
{
    if (iconWork)
        iconWork->dropped = true; // a running one finishes, unread
    auto work = std::make_shared<IconWork>();
    work->path = iconPath;
    work->box = deviceBox(iconSize, ratio);
    iconWork = work;
    iconWorker.start([work, source = thumbnails] {
        Thumbnail thumbnail;
        if (!work->dropped) {
            thumbnail = source->thumbnail(work->path, work->box);
            thumbnail.image = pixmapReady(std::move(thumbnail.image));
        }
        const QMutexLocker lock(&work->mutex);
        work->result = std::move(thumbnail);
        work->done = true;
        work->finished.wakeAll();
    });
}

void ImageLoader::setDevicePixelRatio(qreal devicePixelRatio)
{
    ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
}

void ImageLoader::doLoadIcon()
{
    // Fired with no request made yet, or for a screen whose ratio changed since: start it now.
    if (!iconWork || iconWork->box != deviceBox(iconSize, ratio))
        startIconWork();
    Thumbnail thumbnail;
    {
        IconWork &work = *iconWork;
        QMutexLocker lock(&work.mutex);
        while (!work.done)
            work.finished.wait(&work.mutex);
        thumbnail = work.result;
    }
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
