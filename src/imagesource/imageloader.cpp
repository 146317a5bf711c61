// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/imageloader.h"

#include "decode/inputlimits.h"
#include "decode/memoryrelease.h"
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
#include <QtConcurrent>

#include <atomic>

namespace {

QStringList &defaultRootList()
{
    static QStringList roots {QString::fromLatin1(ImageLoader::CameraFolder), QString()};
    return roots;
}

} // namespace

// One request's work: made on the worker (or taken from pixels already held), read by the GUI
// thread once done says so.
struct ImageLoader::IconWork
{
    QString path;
    QSize box;
    // Set when a newer request replaced this one before the worker reached it.
    std::atomic<bool> dropped {false};
    // Set last, after result, by whoever made it.
    std::atomic<bool> done {false};
    Thumbnail result;
    // Pixels already held, handed over as they are; result then says only where they came from.
    QPixmap held;
    // The thumbnail workers are making this photo: their result is this one's.
    bool awaitingWorkers = false;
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
    // Their reads share the cores with the workers: a screenful of cache reads at once.
    icons = std::make_shared<ThumbnailPixmapCache>(
            [source = thumbnails](const QString &path, const QSize &box,
                                  ThumbnailPixmapCache::Source from) {
                return from == ThumbnailPixmapCache::Source::Cache ? source->cached(path, box)
                                                                   : source->fetchAgain(path, box);
            },
            ThumbnailPixmapCache::DefaultBudget, ThumbnailWorkers::defaultCount());
    aheadWorkers = new ThumbnailWorkers(thumbnails, this);
    // Between its requests the sequence's thread makes rows in view as well.
    aheadWorkers->setHelper(&iconWorker);
    aheadWorkers->setHelperFree(true);
    connect(aheadWorkers, &ThumbnailWorkers::made, this, &ImageLoader::madeAhead);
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
    delete aheadWorkers;
    aheadWorkers = nullptr;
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

    // Pixels painted from the cache or made ahead are what this work would make: no read again.
    const QPixmap held = icons->held(work->path, work->box);
    if (!held.isNull()) {
        work->held = held;
        work->result.origin = unstoredAhead.contains(work->path) ? Thumbnail::Origin::Unstored
                                                                 : Thumbnail::Origin::CacheHit;
        work->done = true;
        ++handedOver;
        return;
    }
    if (aheadWorkers->isRunning(work->path)) {
        work->awaitingWorkers = true;
        return;
    }
    aheadWorkers->take(work->path);

    // The thread is the sequence's again; a row in view it is making first finishes before this.
    aheadWorkers->setHelperFree(false);
    ++iconWorkRunning;
    iconWorker.start([this, work, source = thumbnails] {
        Thumbnail thumbnail;
        if (!work->dropped) {
            thumbnail = source->thumbnail(work->path, work->box);
            thumbnail.image = pixmapReady(std::move(thumbnail.image));
        }
        work->result = std::move(thumbnail);
        work->done = true;
        // Posted to this object, which waits for this worker before it goes.
        QMetaObject::invokeMethod(
                this, [this, work] { iconWorkDone(work); }, Qt::QueuedConnection);
    });
}

void ImageLoader::iconWorkDone(const std::shared_ptr<IconWork> &work)
{
    --iconWorkRunning;
    if (work == iconWork)
        deliverDueIcons();
    // Freed only now, so that a request the delivery made goes first.
    if (iconWorkRunning == 0) {
        releaseFreedMemory();
        aheadWorkers->setHelperFree(true);
    }
}

void ImageLoader::madeAhead(const QString &path, const QImage &image, bool fetchable)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    if (!pixmap.isNull()) {
        pixmap.setDevicePixelRatio(ratio);
        icons->insert(path, pixmap);
        if (fetchable)
            unstoredAhead.remove(path);
        else
            unstoredAhead.insert(path);
    }
    if (iconWork && iconWork->awaitingWorkers && !iconWork->done && iconWork->path == path) {
        iconWork->held = pixmap;
        iconWork->result.origin = pixmap.isNull() ? Thumbnail::Origin::Failed
                : fetchable                       ? Thumbnail::Origin::Stored
                                                  : Thumbnail::Origin::Unstored;
        iconWork->done = true;
        ++handedOver;
        deliverDueIcons();
    }
}

bool ImageLoader::isMakingIcon(const QString &path) const
{
    return iconWork && !iconWork->done && iconWork->path == path;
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
    ++iconsDue;
    deliverDueIcons();
}

void ImageLoader::deliverDueIcons()
{
    // Each answer may make the next request (the sequence asks from its handler), which a call
    // still due then answers, as it would have had it come later.
    while (iconsDue > 0 && iconWork && iconWork->done) {
        --iconsDue;
        const std::shared_ptr<IconWork> work = iconWork;
        QPixmap pixmap = work->held;
        if (pixmap.isNull()) {
            pixmap = QPixmap::fromImage(work->result.image);
            pixmap.setDevicePixelRatio(ratio);
        }
        fetchablePath = work->result.canFetchAgain() ? iconPath : QString();
        fetchableKey = pixmap.cacheKey();
        if (!work->held.isNull() && unstoredAhead.remove(iconPath)) {
            // The row keeps these pixels itself, as nothing could fetch them again.
            icons->remove(iconPath);
        }
        emit iconLoaded(iconPath, pixmap);
    }
}

bool ImageLoader::canFetchAgain(const QString &path, const QPixmap &pixmap) const
{
    return !pixmap.isNull() && !fetchablePath.isNull() && path == fetchablePath
            && pixmap.cacheKey() == fetchableKey;
}
