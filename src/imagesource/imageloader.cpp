// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/imageloader.h"

#include "decode/decoding.h"
#include "decode/limits.h"
#include "files/filereading.h"
#include "thumbnails/guithread.h"
#include "thumbnails/thumbnailpixmapcache.h"
#include "thumbnails/thumbnailsource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

struct FolderEntry
{
    QByteArray name;
    QByteArray key; // the name in lower case, the order QDir sorts by
    bool isDir;
};

QString canonicalFolder(const QString &path)
{
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString canonical = QFile::decodeName(resolved);
    ::free(resolved);
    return canonical;
}

// The folder's path as QDir joins entry names to it.
QString folderPrefix(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool jpegName(const QByteArray &name)
{
    auto contains = [&name](const char *pattern, qsizetype length) {
        for (qsizetype i = 0; i + length <= name.size(); ++i) {
            if (qstrnicmp(name.constData() + i, pattern, length) == 0)
                return true;
        }
        return false;
    };
    return contains(".jpg", 4) || contains(".jpeg", 5);
}

// Lists a folder's entries as QDir does with Dirs | Files and its default order (by name,
// ignoring case): no hidden entries, no FIFOs, sockets, devices or dangling links, links taken
// as what they point to. QDir costs a file-information object and a case-folded string compare
// per entry; this reads the folder once. It answers only when the order is beyond doubt, names of
// plain ASCII none of which equal another but for case, and returns false otherwise, for QDir to
// list the folder instead. A folder that cannot be read lists as empty, as with QDir.
bool listFolderFast(const QString &path, QList<FolderEntry> *entries)
{
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return true;
    bool plain = true;
    while (const dirent *d = ::readdir(dir)) {
        const char *name = d->d_name;
        if (name[0] == '.')
            continue; // hidden, or "." and "..", which the folder-name rule skips anyway
        FolderEntry entry {QByteArray(name), QByteArray(), false};
        if (std::any_of(entry.name.cbegin(), entry.name.cend(), [](char c) { return c & 0x80; })) {
            plain = false;
            break;
        }
        unsigned char type = d->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat info;
            if (::fstatat(::dirfd(dir), name, &info, 0) != 0)
                continue; // a dangling link
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != DT_DIR && type != DT_REG)
            continue;
        entry.isDir = type == DT_DIR;
        entry.key = entry.name.toLower();
        entries->append(std::move(entry));
    }
    ::closedir(dir);
    if (!plain)
        return false;

    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.key < b.key; });
    const auto tie = std::adjacent_find(
            entries->cbegin(), entries->cend(),
            [](const FolderEntry &a, const FolderEntry &b) { return a.key == b.key; });
    return tie == entries->cend();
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

bool isJpegPath(const QString &path)
{
    return path.indexOf(QLatin1String(".jpg"), 0, Qt::CaseInsensitive) > 0
            || path.indexOf(QLatin1String(".jpeg"), 0, Qt::CaseInsensitive) > 0;
}

ImageLoader::ImageLoader(QObject *parent)
    : ImageLoader(QStringList {QString::fromLatin1(CameraFolder), QString()}, parent)
{
}

ImageLoader::ImageLoader(const QStringList &roots, QObject *parent)
    : QObject(parent)
    , iconSize(-1, -1)
    , thumbnails(std::make_shared<ThumbnailSource>())
{
    markGuiThread();
    // The variable libjpeg reads its ceiling from is set here, before any worker decodes: setting
    // the environment while another thread reads it is not safe.
    limitDecoderMemory();
    iconWorker.setMaxThreadCount(1);
    // The icons may outlive the loader (a row taken out of the list), so they share the source.
    icons = std::make_shared<ThumbnailPixmapCache>(
            [source = thumbnails](const QString &path, const QSize &box,
                                  ThumbnailPixmapCache::Source from) {
                return from == ThumbnailPixmapCache::Source::Cache ? source->cached(path, box)
                                                                   : source->fetchAgain(path, box);
            });
    for (const QString &root : roots)
        scanDirectory(root);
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
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void ImageLoader::scanDirectory(QString path)
{
    if (path.isNull())
        path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);

    const QString canonical = canonicalFolder(path);
    if (canonical.isEmpty() || descent.contains(canonical))
        return;

    descent.append(canonical);
    QList<FolderEntry> entries;
    if (listFolderFast(path, &entries)) {
        // Neither ".jpg" nor ".jpeg" holds a "/", so a hit lies wholly in the folder's path or
        // wholly in the entry's name, which comes after the first character of the whole path.
        const QString prefix = folderPrefix(path);
        const bool folderHit = isJpegPath(prefix);
        for (const FolderEntry &entry : std::as_const(entries)) {
            if (entry.isDir) {
                if (!entry.name.endsWith('.'))
                    scanDirectory(prefix + QFile::decodeName(entry.name));
            } else if (folderHit || jpegName(entry.name)) {
                files.append(prefix + QFile::decodeName(entry.name));
            }
        }
    } else {
        QDir dir;
        dir.setFilter(QDir::Dirs | QDir::Files);
        dir.setPath(path);
        const QFileInfoList infos = dir.entryInfoList();
        for (const QFileInfo &entry : infos) {
            const QString entryPath = entry.filePath();
            if (entry.isFile()) {
                if (isJpegPath(entryPath))
                    files.append(entryPath);
            } else if (!entryPath.endsWith(QLatin1Char('.'))) {
                scanDirectory(entryPath);
            }
        }
    }
    descent.removeLast();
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
