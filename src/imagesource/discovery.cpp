// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/discovery.h"

#include "files/nativepath.h"
#include "thumbnails/thumbnailcache.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

// Some kernels' headers lack the newer names.
constexpr long TraceFsMagic = 0x74726163;
constexpr long PstoreFsMagic = 0x6165676C;
constexpr long BpfFsMagic = 0xcafe4a11;
constexpr long ConfigFsMagic = 0x62656570;
constexpr long FuseControlMagic = 0x65735543;
constexpr long MqueueMagic = 0x19800202;
constexpr long HugetlbFsMagic = 0x958458f6;
constexpr long EfiVarFsMagic = 0xde5e81e4;
constexpr long BinfmtFsMagic = 0x42494e4d;
constexpr long NsFsMagic = 0x6e736673;
constexpr long ResctrlMagic = 0x07655821;

std::atomic<qint64> foldersOpened {0};

// Whether a name holds ".jpg" or ".jpeg" in any letter case; bytes, since the letters are ASCII
// and UTF-8 never uses ASCII bytes inside a longer character.
bool containsJpegName(const QByteArray &name)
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

// The folder's path as QDir joins entry names to it.
QString folderPrefix(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Whether a file system type (statfs's f_type) is one of the kernel's pseudo file systems.
bool isPseudoFileSystemType(long type)
{
    switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TraceFsMagic:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case PstoreFsMagic:
    case BpfFsMagic:
    case ConfigFsMagic:
    case FuseControlMagic:
    case MqueueMagic:
    case HugetlbFsMagic:
    case AUTOFS_SUPER_MAGIC:
    case EfiVarFsMagic:
    case BinfmtFsMagic:
    case NsFsMagic:
    case ResctrlMagic:
        return true;
    default:
        return false;
    }
}

} // namespace

QSet<dev_t> devtmpfsDevices(const QByteArray &mountInfo)
{
    // "36 35 0:5 / /dev rw,nosuid - devtmpfs udev rw,...": the third field is the device, the
    // first after the lone "-" the file system type.
    QSet<dev_t> devices;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const auto separator = std::find(fields.cbegin(), fields.cend(), QByteArray("-"));
        if (fields.size() < 3 || separator == fields.cend() || separator + 1 == fields.cend()
            || *(separator + 1) != "devtmpfs")
            continue;
        const QList<QByteArray> numbers = fields.at(2).split(':');
        bool majorOk = false;
        bool minorOk = false;
        const uint major = numbers.value(0).toUInt(&majorOk);
        const uint minor = numbers.value(1).toUInt(&minorOk);
        if (numbers.size() == 2 && majorOk && minorOk)
            devices.insert(makedev(major, minor));
    }
    return devices;
}

bool isJpegPath(const QString &path)
{
    return path.indexOf(QLatin1String(".jpg"), 0, Qt::CaseInsensitive) > 0
            || path.indexOf(QLatin1String(".jpeg"), 0, Qt::CaseInsensitive) > 0;
}

QString thumbnailCacheFolder()
{
    return ThumbnailCache().root();
}

PhotoScan::PhotoScan(const ScanLimits &limits)
    : bounds(limits)
{
    clock.start();
    setExcludedFolder(thumbnailCacheFolder());
}

void PhotoScan::setExcludedFolder(const QString &path)
{
    excludedPath = path;
    excludedKnown = false;
    struct stat info;
    if (!path.isEmpty() && ::stat(nativePath(path).constData(), &info) == 0) {
        excludedId = {info.st_dev, info.st_ino};
        excludedKnown = true;
    }
}

bool PhotoScan::isExcluded(const QString &path, FolderId id)
{
    if (excludedPath.isEmpty())
        return false;
    // A cache folder made since the scan began is looked for again where it could be entered.
    if (!excludedKnown
        && path.section(QLatin1Char('/'), -1) == excludedPath.section(QLatin1Char('/'), -1))
        setExcludedFolder(excludedPath);
    return excludedKnown && id == excludedId;
}

void PhotoScan::scan(const QString &root)
{
    if (!root.isEmpty())
        enter(root);
}

void PhotoScan::scanBelow(const QString &path, const QString &parent,
                          const QList<FolderId> &ancestors)
{
    descent = ancestors;
    descentPaths = QStringList(ancestors.size(), QString());
    if (!descentPaths.isEmpty())
        descentPaths.last() = parent;
    enter(path);
    descent.clear();
    descentPaths.clear();
}

bool PhotoScan::list(const QString &path, const QList<FolderId> &ancestors, FolderListing *listing)
{
    descent = ancestors;
    QList<Entry> entries;
    bool plainAscii = true;
    const bool ok = read(path, &listing->id, &entries, &plainAscii);
    descent.clear();
    if (!ok)
        return false;
    const QString prefix = folderPrefix(path);
    const bool folderHit = isJpegPath(prefix);
    for (const Entry &entry : std::as_const(entries)) {
        const QString name = plainAscii ? QString::fromLatin1(entry.name) : entry.text;
        if (entry.isFolder) {
            if (!entry.name.endsWith('.'))
                listing->folders.append(prefix + name);
        } else if (folderHit || containsJpegName(entry.name)) {
            listing->photos.append(prefix + name);
        }
    }
    return true;
}

bool PhotoScan::outOfTime()
{
    if (!stopped && clock.elapsed() >= bounds.maxMilliseconds)
        stopped = true;
    return stopped;
}

bool PhotoScan::isPseudoFileSystem(int fd, dev_t device)
{
    struct statfs info;
    if (::fstatfs(fd, &info) != 0)
        return false;
    if (isPseudoFileSystemType(long(info.f_type)))
        return true;
    // devtmpfs says it is tmpfs, where photos may well be; only the mount table tells them apart.
    if (long(info.f_type) != long(TMPFS_MAGIC))
        return false;
    if (!mountsRead) {
        mountsRead = true;
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        if (mounts.open(QIODevice::ReadOnly))
            deviceFileSystems = devtmpfsDevices(mounts.readAll());
    }
    return deviceFileSystems.contains(device);
}

qint64 PhotoScan::foldersOpenedInProcess()
{
    return foldersOpened.load();
}

bool PhotoScan::read(const QString &path, FolderId *id, QList<Entry> *entries, bool *plainAscii)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ++foldersOpened;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    *id = FolderId {info.st_dev, info.st_ino};
    if (descent.contains(*id) || isExcluded(path, *id)) {
        ::close(fd);
        return false;
    }
    if (isPseudoFileSystem(fd, info.st_dev)) {
        ++skippedPseudo;
        ::close(fd);
        return false;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }

    // Read whole and closed before going deeper, so a deep tree holds one folder open at a time.
    *plainAscii = true;
    while (const dirent *d = ::readdir(dir)) {
        const char *name = d->d_name;
        if (name[0] == '.')
            continue; // hidden, or "." and "..", which the folder-name rule skips anyway
        unsigned char type = d->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat target;
            if (::fstatat(::dirfd(dir), name, &target, 0) != 0)
                continue; // a dangling link
            type = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != DT_DIR && type != DT_REG)
            continue; // FIFOs, sockets and devices, as QDir leaves them out without QDir::System
        Entry entry {QByteArray(name), QByteArray(), QString(), QString(), type == DT_DIR};
        *plainAscii = *plainAscii
                && std::none_of(entry.name.cbegin(), entry.name.cend(),
                                [](char c) { return c & 0x80; });
        entries->append(std::move(entry));
    }
    ::closedir(dir);

    // QDir's order: by the lower-case name. It leaves names equal but for case in no particular
    // order; here they go by their exact text, so every scan lists them alike. A folder of plain
    // ASCII names (nearly every one) sorts by bytes, which orders ASCII text as QString does.
    if (*plainAscii) {
        for (Entry &entry : *entries)
            entry.asciiKey = entry.name.toLower();
        std::sort(entries->begin(), entries->end(), [](const Entry &a, const Entry &b) {
            const int byKey = a.asciiKey.compare(b.asciiKey);
            return byKey != 0 ? byKey < 0 : a.name < b.name;
        });
    } else {
        for (Entry &entry : *entries) {
            entry.text = pathFromNative(entry.name);
            entry.textKey = entry.text.toLower();
        }
        std::sort(entries->begin(), entries->end(), [](const Entry &a, const Entry &b) {
            const int byKey = a.textKey.compare(b.textKey);
            return byKey != 0 ? byKey < 0 : a.text < b.text;
        });
    }
    return true;
}

void PhotoScan::enter(const QString &path)
{
    if (outOfTime())
        return;
    if (enteredFolders.size() >= bounds.maxFolders) {
        stopped = true;
        return;
    }
    FolderId id;
    QList<Entry> entries;
    bool plainAscii = true;
    if (!read(path, &id, &entries, &plainAscii))
        return;
    enteredFolders.append(path);
    if (folderHook)
        folderHook(path, descentPaths.isEmpty() ? QString() : descentPaths.last(), id);

    descent.append(id);
    descentPaths.append(path);
    // Neither ".jpg" nor ".jpeg" holds a "/", so a hit lies wholly in the folder's path or wholly
    // in the entry's name, which comes after the first character of the whole path.
    const QString prefix = folderPrefix(path);
    const bool folderHit = isJpegPath(prefix);
    QStringList here;
    for (const Entry &entry : std::as_const(entries)) {
        const QString name = plainAscii ? QString::fromLatin1(entry.name) : entry.text;
        if (entry.isFolder) {
            if (!entry.name.endsWith('.'))
                enter(prefix + name);
        } else if (folderHit || containsJpegName(entry.name)) {
            if (photoCount >= bounds.maxPhotos || outOfTime()) {
                stopped = true;
                break;
            }
            ++photoCount;
            QString photo = prefix + name;
            if (photosHook)
                here.append(photo);
            if (collectsPhotos)
                foundPhotos.append(std::move(photo));
        }
        if (stopped)
            break;
    }
    descent.removeLast();
    descentPaths.removeLast();
    if (photosHook)
        photosHook(path, here);
}
