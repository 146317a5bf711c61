// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/thumbnailremoval.h"

#include "files/nativepath.h"
#include "thumbnails/fileuri.h"
#include "thumbnails/thumbnailcache.h"

#include <QCryptographicHash>
#include <QImage>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr const char *FlavourFolders[] = {"normal", "large", "x-large", "xx-large"};

// An open folder, closed when it goes.
struct Folder
{
    explicit Folder(int descriptor)
        : fd(descriptor)
    {
    }
    ~Folder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    int fd;
};

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The file URIs the photo may be cached under: by the path with its folder's links resolved (as
// this program and GLib write them) and by the path as it is named.
QList<QByteArray> candidateUris(const QByteArray &path)
{
    QList<QByteArray> uris;
    const qsizetype slash = path.lastIndexOf('/');
    if (!path.startsWith('/') || slash < 0)
        return uris;
    const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.constData(), nullptr),
                                                         &std::free);
    if (resolved) {
        const QByteArray canonicalFolder(resolved.get());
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
    const int fd
            = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    QByteArray png;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && info.st_size <= ThumbnailCache::MaxFileSize) {
        png.resize(qsizetype(info.st_size));
        const ssize_t got = ::read(fd, png.data(), size_t(png.size()));
        png.resize(got > 0 ? qsizetype(got) : 0);
    }
    ::close(fd);
    if (png.isEmpty() || thumbnailUriOf(png) != QLatin1String(uri))
        return false;
    return ::unlinkat(folderFd, name.constData(), 0) == 0;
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
    const QString root = ThumbnailCache(cacheRoot).root();
    if (root.isEmpty())
        return 0;
    // The cache folder itself may be a link (caches moved to another disk); what is inside it
    // is never followed.
    const Folder cache(::open(nativePath(root).constData(), FolderFlags));
    if (cache.fd < 0)
        return 0;

    QList<QByteArray> folders;
    for (const char *flavour : FlavourFolders)
        folders << QByteArray(flavour);
    // Every program's fail/ subfolder: the photo is gone for all of them.
    if (const int failFd = ::openat(cache.fd, "fail", FolderFlags | O_NOFOLLOW); failFd >= 0) {
        if (DIR *fail = ::fdopendir(failFd)) {
            while (const dirent *d = ::readdir(fail)) {
                if (d->d_name[0] != '.' && d->d_type == DT_DIR)
                    folders << "fail/" + QByteArray(d->d_name);
            }
            ::closedir(fail);
        } else {
            ::close(failFd);
        }
    }

    int removed = 0;
    const QList<QByteArray> uris = candidateUris(nativePath(path));
    for (const QByteArray &folderName : std::as_const(folders)) {
        Folder folder(-1);
        if (folderName.startsWith("fail/")) {
            const Folder fail(::openat(cache.fd, "fail", FolderFlags | O_NOFOLLOW));
            if (fail.fd >= 0)
                folder.fd = ::openat(fail.fd, folderName.mid(5).constData(),
                                     FolderFlags | O_NOFOLLOW);
        } else {
            folder.fd = ::openat(cache.fd, folderName.constData(), FolderFlags | O_NOFOLLOW);
        }
        if (folder.fd < 0)
            continue;
        for (const QByteArray &uri : uris) {
            const QByteArray name
                    = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
            if (removeEntry(folder.fd, name, uri))
                ++removed;
        }
    }
    return removed;
}
