// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/thumbnailremoval.h"

#include "decode/workerpool.h"
#include "files/filereading.h"
#include "files/nativepath.h"
#include "files/pathcontainment.h"
#include "files/privatefiles.h"
#include "thumbnails/fileuri.h"
#include "thumbnails/thumbnailcache.h"

#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// This program and GLib cache a photo under its folder's resolved path, others under its name.
// Photos of one folder (a batch mostly is) share its resolution, kept in resolved.
QList<QByteArray> candidateUris(const QByteArray &path, QHash<QByteArray, QByteArray> *resolved)
{
    QList<QByteArray> uris;
    const qsizetype slash = path.lastIndexOf('/');
    if (!path.startsWith('/') || slash < 0)
        return uris;
    const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
    auto known = resolved->find(folder);
    if (known == resolved->end())
        known = resolved->insert(folder, resolvedPath(folder));
    const QByteArray &canonicalFolder = known.value();
    if (!canonicalFolder.isEmpty()) {
        uris << fileUri((canonicalFolder == "/" ? QByteArray() : canonicalFolder) + path.mid(slash))
                        .toLatin1();
    }
    const QByteArray named = fileUri(path).toLatin1();
    if (!uris.contains(named))
        uris << named;
    return uris;
}

// Removes name from the folder if it is a regular file (not a link) whose Thumb::URI is uri.
bool removeEntry(int folderFd, const QByteArray &name, const QByteArray &uri)
{
    // Judged before it is opened for reading: a FIFO planted in the cache is never opened.
    const OpenedRegularFile file = openRegularFileAt(folderFd, name, LastLink::Refuse);
    if (file.fd < 0)
        return false;
    QByteArray png;
    if (file.size <= ThumbnailCache::MaxFileSize) {
        png.resize(qsizetype(file.size));
        const ssize_t got = ::read(file.fd, png.data(), size_t(png.size()));
        png.resize(got > 0 ? qsizetype(got) : 0);
    }
    ::close(file.fd);
    if (png.isEmpty() || thumbnailUriOf(png) != QLatin1String(uri))
        return false;
    return ::unlinkat(folderFd, name.constData(), 0) == 0;
}

// Every program's fail/ subfolder: the photo is gone for all of them.
QByteArrayList failureSubfolders(const FolderHandle &fail)
{
    QByteArrayList names;
    const int fd = fail.isValid() ? ::openat(fail.fd(), ".", FolderFlags) : -1;
    if (fd < 0)
        return names;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent *d = ::readdir(dir)) {
        if (d->d_name[0] != '.' && d->d_type == DT_DIR)
            names << QByteArray(d->d_name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

QString thumbnailUriOf(const QByteArray &png)
{
    // As the cache reads its entries: whole, and no larger than its largest flavour.
    const QImage image = decodeCacheEntry(png, ThumbnailCache::MaxSize);
    return image.isNull() ? QString() : image.text(QStringLiteral("Thumb::URI"));
}

int removeCachedThumbnails(const QString &path, const QString &cacheRoot)
{
    return removeCachedThumbnails(QStringList {path}, cacheRoot);
}

int removeCachedThumbnails(const QStringList &paths, const QString &cacheRoot)
{
    if (paths.isEmpty())
        return 0;
    const QString root = ThumbnailCache(cacheRoot).root();
    if (root.isEmpty())
        return 0;
    // The cache folder itself may be a link (caches moved to another disk); nothing inside is.
    const FolderHandle cache(::open(nativePath(root).constData(), FolderFlags));
    if (!cache.isValid())
        return 0;

    std::vector<FolderHandle> folders;
    for (const QByteArray &flavour : ThumbnailCache::flavourNames())
        folders.emplace_back(::openat(cache.fd(), flavour.constData(), FolderFlags | O_NOFOLLOW));
    const FolderHandle fail(
            ::openat(cache.fd(), ThumbnailCache::FailureFolder, FolderFlags | O_NOFOLLOW));
    for (const QByteArray &name : failureSubfolders(fail))
        folders.emplace_back(::openat(fail.fd(), name.constData(), FolderFlags | O_NOFOLLOW));
    if (std::none_of(folders.cbegin(), folders.cend(),
                     [](const FolderHandle &folder) { return folder.isValid(); }))
        return 0;

    int removed = 0;
    QHash<QByteArray, QByteArray> resolved;
    for (const QString &path : paths) {
        for (const QByteArray &uri : candidateUris(nativePath(path), &resolved)) {
            const QByteArray name
                    = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
            for (const FolderHandle &folder : folders) {
                if (folder.isValid() && removeEntry(folder.fd(), name, uri))
                    ++removed;
            }
        }
    }
    return removed;
}

void forgetCachedThumbnails(const QStringList &paths)
{
    (void)runOnWorkers([paths] {
        QStringList gone;
        for (const QString &path : paths) {
            if (::access(nativePath(path).constData(), F_OK) != 0 && errno == ENOENT)
                gone.append(path);
        }
        removeCachedThumbnails(gone);
    });
}
