// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/thumbnailcache.h"

#include "decode/pngchunks.h"
#include "files/filereading.h"
#include "files/nativepath.h"
#include "files/pathcontainment.h"
#include "files/privatefiles.h"
#include "thumbnails/fileuri.h"
#include "thumbnails/guithread.h"
#include "thumbnails/pngwriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

namespace {

struct Flavour
{
    int size;
    const char *name;
};
// Must stay in ascending order of size: flavourIndex() takes the first that is large enough, and
// find() goes on from there to larger ones.
constexpr Flavour Flavours[]
        = {{128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}};
constexpr int FlavourCount = int(sizeof(Flavours) / sizeof(Flavours[0]));

constexpr char Software[] = "Snapdeck " SNAPDECK_VERSION;
// The version is part of the name, so marks left by one version do not keep another from trying
// the photo again.
QByteArray failureSubfolder()
{
    return QByteArrayLiteral("snapdeck-" SNAPDECK_VERSION);
}

// The smallest flavour that holds devicePixels: 128 gives normal, 129 gives large. Anything above
// 1024 gets the largest there is.
int flavourIndex(int devicePixels)
{
    for (int i = 0; i < FlavourCount; ++i) {
        if (devicePixels <= Flavours[i].size)
            return i;
    }
    return FlavourCount - 1;
}

// The name depends on the URI alone, so a photo's entry is called the same in every flavour's
// folder and a newer one replaces the older.
QByteArray entryName(const ThumbnailKeys &keys)
{
    return QCryptographicHash::hash(keys.uri.toUtf8(), QCryptographicHash::Md5).toHex() + ".png";
}

// A decimal integer and nothing else: "12x" or " 12" is not a time another program meant.
bool parseInteger(const QString &text, qint64 *value)
{
    // The longest qint64, -9223372036854775808, has 20 characters.
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // isDigit() also accepts the digits of other scripts, hence the ASCII limit. A minus sign
        // counts only in front.
        if (!(c.isDigit() && c.unicode() < 0x80) && !(i == 0 && c == QLatin1Char('-')))
            return false;
    }
    // The conversion still fails for a lone "-" and for 20 digits that overflow, such as
    // 99999999999999999999.
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

// Whether the entry was made from the photo as it is now. The URI inside is compared as well,
// since the file name is only its hash; another modification time means the photo has changed
// since.
bool matches(const QImage &image, const ThumbnailKeys &keys)
{
    if (image.text(QStringLiteral("Thumb::URI")) != keys.uri)
        return false;
    qint64 mtime = 0;
    if (!parseInteger(image.text(QStringLiteral("Thumb::MTime")), &mtime) || mtime != keys.mtime)
        return false;
    const QString sizeText = image.text(QStringLiteral("Thumb::Size"));
    qint64 size = 0;
    // The size is optional: an entry without it is accepted, but one that states it must state the
    // right one.
    return sizeText.isNull() || (parseInteger(sizeText, &size) && size == keys.size);
}

// The one way from bytes to a thumbnail, for find(), hasFailure() and readCachedThumbnail() alike.
// A null image stands for every failure: bad keys, bad PNG, or an entry for another state of the
// photo.
QImage readThumbnail(const QByteArray &png, const ThumbnailKeys &keys, int maxSide)
{
    if (!isValid(keys))
        return QImage();
    const QImage image = decodeCacheEntry(png, maxSide);
    return !image.isNull() && matches(image, keys) ? image : QImage();
}

// From the environment's bytes, not QStandardPaths: its QString loses a name that is not UTF-8.
QString defaultRoot()
{
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the XDG rules say.
    if (cacheHome.startsWith('/'))
        return pathFromNative(cacheHome) + QStringLiteral("/thumbnails");
    // No cache rather than one below whatever folder we were started in.
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return pathFromNative(home) + QStringLiteral("/.cache/thumbnails");
    // An empty root means there is no cache: find() and hasFailure() then find nothing, and
    // write() refuses.
    return QString();
}

// Only the names a cache entry has: 32 hex digits (an MD5) and ".png".
bool isEntryName(const QByteArray &name)
{
    // Lower case only, as toHex() writes it in entryName().
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    // 32 digits and 4 characters of ".png" make 36. The length is tested first, so begin() + 32
    // stays within name.
    return name.size() == 36 && name.endsWith(".png")
            && std::all_of(name.begin(), name.begin() + 32, hex);
}

// Each folder is swept once per process, on its first write, since a walk of thousands of entries
// costs.
bool firstWriteInto(const QByteArray &folderPath)
{
    // Shared by all caches and threads of the process, hence the lock.
    static QMutex mutex;
    static QSet<QByteArray> swept;
    const QMutexLocker lock(&mutex);
    if (swept.contains(folderPath))
        return false;
    // Noted before the caller sweeps, so a second thread writing meanwhile does not start the same
    // walk.
    swept.insert(folderPath);
    return true;
}

} // namespace

ThumbnailKeys thumbnailKeys(const QString &path)
{
    ThumbnailKeys keys;
    // Symbolic links are resolved first, so a photo reached by several links has one URI and one
    // entry.
    const QByteArray canonical = resolvedPath(nativePath(path));
    struct stat info;
    // A missing file, a folder or a device leaves uri unset, which isValid() turns down.
    if (canonical.isEmpty() || ::stat(canonical.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return keys;
    keys.uri = fileUri(canonical);
    // Whole seconds, because Thumb::MTime is read and written as an integer.
    keys.mtime = qint64(info.st_mtim.tv_sec);
    keys.size = qint64(info.st_size);
    return keys;
}

bool isValid(const ThumbnailKeys &keys)
{
    if (keys.size < 0 || keys.uri.isEmpty())
        return false;
    const QByteArray path = filePathFromUri(keys.uri);
    // The URI must be spelt exactly as fileUri() spells it, or its hash would name a different
    // entry: one that writes "a" as %61 is refused.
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
    // Latin-1 loses nothing here: isValid() has just shown that the URI is in fileUri()'s escaped
    // form, which is ASCII.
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
    // An empty root has to stay empty, as that is the sign for no cache.
    if (!m_root.isEmpty())
        m_root = pathFromNative(cleanAbsolutePath(nativePath(m_root)));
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

QByteArrayList ThumbnailCache::flavourNames()
{
    QByteArrayList names;
    for (const Flavour &flavour : Flavours)
        names << QByteArray(flavour.name);
    return names;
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
    // Starts at the smallest flavour that is large enough and goes up, so the image may be larger
    // than asked for: 200 tries large, x-large, then xx-large. Smaller flavours are not tried.
    for (int i = flavourIndex(devicePixels); i < FlavourCount; ++i) {
        // The limit is the flavour's own size, so an image too large for its folder is passed over
        // and the search goes on.
        const QImage image = readThumbnail(
                readRegularFile(entryPath(keys, Flavours[i].size), MaxFileSize, LastLink::Refuse),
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
    // Nothing is scaled here; the caller brings an image that fits. For 200 the limit is 256 a
    // side, so 256x170 is stored and 257x170 refused.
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
    // A mark counts only while its keys match, so a photo changed since it failed gets another
    // try.
    return !readThumbnail(readRegularFile(failureEntryPath(keys), MaxFileSize, LastLink::Refuse),
                          keys, MaxSize)
                    .isNull();
}

bool ThumbnailCache::storeFailure(const ThumbnailKeys &keys)
{
    checkOffGuiThread("thumbnail cache write");
    // The pixel only carries the text chunks that hold the keys. It cannot be left out, as
    // decodeCacheEntry() refuses an empty size.
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return write({FailureFolder, failureSubfolder()}, keys, encodeCachedThumbnail(mark, keys));
}

bool ThumbnailCache::contains(const QString &path) const
{
    return isPathInside(nativePath(path), nativePath(m_root));
}

bool ThumbnailCache::write(const QByteArrayList &folders, const ThumbnailKeys &keys,
                           const QByteArray &png)
{
    // An invalid key gives no PNG, so png says it all.
    const QByteArray root = nativePath(m_root);
    // A picture that lies in the cache itself gets no entry; otherwise browsing the cache would
    // fill it with thumbnails of thumbnails.
    if (png.isEmpty() || root.isEmpty() || isPathInside(filePathFromUri(keys.uri), root))
        return false;
    FolderHandle folder = openOrCreateFolderPath(root);
    // One level at a time, each opened from the handle of the one above: a failure mark goes two
    // levels down, a thumbnail one.
    for (const QByteArray &name : folders)
        folder = openOrCreatePrivateFolder(folder, name);
    // The handle is tested first, so a folder that could not be opened does not use up its one
    // sweep.
    if (folder.isValid() && firstWriteInto(root + '/' + folders.join('/')))
        removeStaleTemporaries(folder, StaleTemporarySeconds, isEntryName);
    return replacePrivateFile(folder, entryName(keys), png);
}

QImage decodeCacheEntry(const QByteArray &png, int maxSide)
{
    // Stricter than for a photo: an entry without IEND, or with a chunk cut off, was cut short or
    // is still being written by its program, and is no thumbnail yet.
    const PngChunkWalk chunks = walkPngChunks(png);
    // The size the header declares is checked before decoding, so an entry claiming huge
    // dimensions costs no memory for its pixels.
    const QSize declared = chunks.declaredSize;
    if (!chunks.isPng || !chunks.complete || declared.isEmpty() || declared.width() > maxSide
        || declared.height() > maxSide)
        return QImage();

    QByteArray bytes = png; // shared, not copied: the buffer only reads
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the PNG reader, whatever the bytes look like to other formats' probes.
    QImageReader reader(&buffer, "png");
    // Naming a format is not enough: with detection on, the reader may still try others.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    QImage image;
    // The reader and the decoded image must both agree with the declared size, or the maxSide
    // check above would have judged a different picture.
    if (reader.size() != declared || !reader.read(&image) || image.size() != declared)
        return QImage();
    return image;
}
