// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/thumbnailcache.h"

#include "decode/pngchunks.h"
#include "files/filereading.h"
#include "files/nativepath.h"
#include "files/privatefiles.h"
#include "thumbnails/fileuri.h"
#include "thumbnails/guithread.h"
#include "thumbnails/pngwriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Flavour
{
    int size;
    const char *name;
};
constexpr Flavour Flavours[]
        = {{128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}};
constexpr int FlavourCount = int(sizeof(Flavours) / sizeof(Flavours[0]));

constexpr char FailureFolder[] = "fail";
constexpr char Software[] = "Snapdeck " SNAPDECK_VERSION;
QByteArray failureSubfolder()
{
    return QByteArrayLiteral("snapdeck-" SNAPDECK_VERSION);
}

int flavourIndex(int devicePixels)
{
    for (int i = 0; i < FlavourCount; ++i) {
        if (devicePixels <= Flavours[i].size)
            return i;
    }
    return FlavourCount - 1;
}

QByteArray entryName(const ThumbnailKeys &keys)
{
    return QCryptographicHash::hash(keys.uri.toUtf8(), QCryptographicHash::Md5).toHex() + ".png";
}

// A decimal integer and nothing else: "12x" or " 12" is not a time another program meant.
bool parseInteger(const QString &text, qint64 *value)
{
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c.isDigit() && c.unicode() < 0x80) && !(i == 0 && c == QLatin1Char('-')))
            return false;
    }
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

bool matches(const QImage &image, const ThumbnailKeys &keys)
{
    if (image.text(QStringLiteral("Thumb::URI")) != keys.uri)
        return false;
    qint64 mtime = 0;
    if (!parseInteger(image.text(QStringLiteral("Thumb::MTime")), &mtime) || mtime != keys.mtime)
        return false;
    const QString sizeText = image.text(QStringLiteral("Thumb::Size"));
    qint64 size = 0;
    return sizeText.isNull() || (parseInteger(sizeText, &size) && size == keys.size);
}

QImage readThumbnail(const QByteArray &png, const ThumbnailKeys &keys, int maxSide)
{
    if (!isValid(keys))
        return QImage();
    const QImage image = decodeCacheEntry(png, maxSide);
    return !image.isNull() && matches(image, keys) ? image : QImage();
}

QString defaultRoot()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Qt 6.4 takes a relative XDG_CACHE_HOME as it is, where the XDG rules say to ignore it.
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    // A relative HOME as well: no cache rather than one below whatever folder we were started in.
    if (!QDir::isAbsolutePath(cache))
        return QString();
    return cache + QStringLiteral("/thumbnails");
}

// path made absolute with ".", ".." and repeated slashes taken out by name alone.
QByteArray cleanAbsolutePath(const QByteArray &path)
{
    QByteArray absolute = path;
    if (!absolute.startsWith('/')) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return QByteArray();
        absolute = QByteArray(cwd) + '/' + absolute;
    }
    QByteArrayList parts;
    for (const QByteArray &part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    return '/' + parts.join('/');
}

// Where path leads once every link is followed; empty when it does not exist.
QByteArray resolvedPath(const QByteArray &path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr),
                                                         &std::free);
    return resolved ? QByteArray(resolved.get()) : QByteArray();
}

// path by name, and by where it leads if it exists.
QByteArrayList pathForms(const QByteArray &path)
{
    QByteArrayList forms;
    const QByteArray clean = cleanAbsolutePath(path);
    if (!clean.isEmpty())
        forms << clean;
    const QByteArray resolved = resolvedPath(path);
    if (!resolved.isEmpty() && resolved != clean)
        forms << resolved;
    return forms;
}

bool isInside(const QByteArray &path, const QByteArray &folder)
{
    if (folder == "/")
        return true;
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

// Bytes, not QString: a name that is not valid UTF-8 would not survive the round trip.
bool containsPath(const QString &root, const QByteArray &path)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QByteArrayList roots = pathForms(QFile::encodeName(root));
    for (const QByteArray &form : pathForms(path)) {
        for (const QByteArray &folder : roots) {
            if (isInside(form, folder))
                return true;
        }
    }
    return false;
}

// Whether name is one of the temporary names replacePrivateFile() gives an entry while it is
// written: "." + 32 hex digits + ".png." + up to 16 hex digits + ".tmp".
bool isOurTemporaryName(const char *name)
{
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    const char *p = name;
    if (*p++ != '.')
        return false;
    for (int i = 0; i < 32; ++i, ++p) {
        if (!hex(*p))
            return false;
    }
    if (qstrncmp(p, ".png.", 5) != 0)
        return false;
    p += 5;
    int digits = 0;
    for (; hex(*p); ++p)
        ++digits;
    return digits >= 1 && digits <= 16 && qstrcmp(p, ".tmp") == 0;
}

// Removes the temporary files a killed writer left in folder: only names of our own pattern, only
// regular files of this user (never what a link leads to), and only those not touched for
// ThumbnailCache::StaleTemporarySeconds, so a write in progress in another of our processes is
// left alone.
void removeStaleTemporaries(const FolderHandle &folder)
{
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        if (!isOurTemporaryName(entry->d_name))
            continue;
        struct stat info;
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid()
            || now - info.st_mtim.tv_sec < ThumbnailCache::StaleTemporarySeconds)
            continue;
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Folders swept of stale temporaries by this process: once each, on its first write there, since
// a folder of thousands of entries costs a walk.
bool firstWriteInto(const QByteArray &folderPath)
{
    static QMutex mutex;
    static QSet<QByteArray> swept;
    const QMutexLocker lock(&mutex);
    if (swept.contains(folderPath))
        return false;
    swept.insert(folderPath);
    return true;
}

} // namespace

ThumbnailKeys thumbnailKeys(const QString &path)
{
    ThumbnailKeys keys;
    const QByteArray canonical = resolvedPath(nativePath(path));
    struct stat info;
    if (canonical.isEmpty() || ::stat(canonical.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return keys;
    keys.uri = fileUri(canonical);
    keys.mtime = qint64(info.st_mtim.tv_sec);
    keys.size = qint64(info.st_size);
    return keys;
}

bool isValid(const ThumbnailKeys &keys)
{
    if (keys.size < 0 || keys.uri.isEmpty())
        return false;
    const QByteArray path = filePathFromUri(keys.uri);
    return !path.isEmpty() && fileUri(path) == keys.uri;
}

QImage readCachedThumbnail(const QByteArray &png, const ThumbnailKeys &keys)
{
    return readThumbnail(png, keys, ThumbnailCache::MaxSize);
}

QByteArray encodeCachedThumbnail(const QImage &thumbnail, const ThumbnailKeys &keys)
{
    if (thumbnail.isNull() || !isValid(keys))
        return QByteArray();
    QList<QPair<QByteArray, QByteArray>> text {{"Thumb::URI", keys.uri.toLatin1()},
                                               {"Thumb::MTime", QByteArray::number(keys.mtime)},
                                               {"Thumb::Size", QByteArray::number(keys.size)},
                                               {"Software", QByteArray(Software)}};
    // The photo's size, when the thumbnail carries it: a reader fits to it without the photo.
    for (const char *key : {"Thumb::Image::Width", "Thumb::Image::Height"}) {
        const QString value = thumbnail.text(QLatin1String(key));
        if (!value.isEmpty())
            text.append({key, value.toLatin1()});
    }
    return encodeFastPng(thumbnail, text);
}

ThumbnailCache::ThumbnailCache(const QString &root)
    : m_root(root.isEmpty() ? defaultRoot() : root)
{
    if (!m_root.isEmpty())
        m_root = QFile::decodeName(cleanAbsolutePath(QFile::encodeName(m_root)));
}

QString ThumbnailCache::root() const
{
    return m_root;
}

int ThumbnailCache::flavourSize(int devicePixels)
{
    return Flavours[flavourIndex(devicePixels)].size;
}

QString ThumbnailCache::flavourName(int devicePixels)
{
    return QString::fromLatin1(Flavours[flavourIndex(devicePixels)].name);
}

QString ThumbnailCache::entryPath(const ThumbnailKeys &keys, int devicePixels) const
{
    return m_root + '/' + flavourName(devicePixels) + '/' + QString::fromLatin1(entryName(keys));
}

QString ThumbnailCache::failureEntryPath(const ThumbnailKeys &keys) const
{
    return m_root + '/' + QLatin1String(FailureFolder) + '/'
            + QString::fromLatin1(failureSubfolder()) + '/' + QString::fromLatin1(entryName(keys));
}

QImage ThumbnailCache::find(const ThumbnailKeys &keys, int devicePixels) const
{
    checkOffGuiThread("thumbnail cache read");
    if (m_root.isEmpty() || !isValid(keys))
        return QImage();
    for (int i = flavourIndex(devicePixels); i < FlavourCount; ++i) {
        const QImage image
                = readThumbnail(readRegularFile(entryPath(keys, Flavours[i].size), MaxFileSize),
                                keys, Flavours[i].size);
        if (!image.isNull())
            return image;
    }
    return QImage();
}

bool ThumbnailCache::store(const ThumbnailKeys &keys, const QImage &thumbnail, int devicePixels)
{
    checkOffGuiThread("thumbnail cache write");
    const int size = flavourSize(devicePixels);
    if (thumbnail.isNull() || thumbnail.width() > size || thumbnail.height() > size)
        return false;
    return write({Flavours[flavourIndex(devicePixels)].name}, keys,
                 encodeCachedThumbnail(thumbnail, keys));
}

bool ThumbnailCache::hasFailure(const ThumbnailKeys &keys) const
{
    checkOffGuiThread("thumbnail cache read");
    if (m_root.isEmpty() || !isValid(keys))
        return false;
    return !readThumbnail(readRegularFile(failureEntryPath(keys), MaxFileSize), keys, MaxSize)
                    .isNull();
}

bool ThumbnailCache::storeFailure(const ThumbnailKeys &keys)
{
    checkOffGuiThread("thumbnail cache write");
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return write({FailureFolder, failureSubfolder()}, keys, encodeCachedThumbnail(mark, keys));
}

bool ThumbnailCache::contains(const QString &path) const
{
    return containsPath(m_root, nativePath(path));
}

bool ThumbnailCache::write(const QByteArrayList &folders, const ThumbnailKeys &keys,
                           const QByteArray &png)
{
    // An invalid key gives no PNG, so png says it all.
    if (png.isEmpty() || m_root.isEmpty() || containsPath(m_root, filePathFromUri(keys.uri)))
        return false;
    FolderHandle folder = openOrCreateFolderPath(QFile::encodeName(m_root));
    for (const QByteArray &name : folders)
        folder = openOrCreatePrivateFolder(folder, name);
    if (folder.isValid() && firstWriteInto(QFile::encodeName(m_root) + '/' + folders.join('/')))
        removeStaleTemporaries(folder);
    return replacePrivateFile(folder, entryName(keys), png);
}

QImage decodeCacheEntry(const QByteArray &png, int maxSide)
{
    // Stricter than for a photo: an entry without IEND, or with a chunk cut off, was cut short or
    // is still being written by its program, and is no thumbnail yet.
    const PngChunkWalk chunks = walkPngChunks(png);
    const QSize declared = chunks.declaredSize;
    if (!chunks.isPng || !chunks.complete || declared.isEmpty() || declared.width() > maxSide
        || declared.height() > maxSide)
        return QImage();

    QByteArray bytes = png; // shared, not copied: the buffer only reads
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the PNG reader, whatever the bytes look like to other formats' probes.
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    QImage image;
    if (reader.size() != declared || !reader.read(&image) || image.size() != declared)
        return QImage();
    return image;
}
