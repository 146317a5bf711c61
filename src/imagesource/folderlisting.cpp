// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagesource/folderlisting.h"

#include "files/nativepath.h"
#include "imagesource/discovery.h"

#include <QList>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lists one folder in a single pass over its entries, then sorts what passed the filters and only
// then builds full paths. The lower-case key is made once per name, so the sort's comparisons need
// not convert it again.
struct Named
{
    QString key; // the name in lower case
    QString name;
};

} // namespace

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Both "/a.jpg" (slash at 0) and a path without a slash (-1) give "/".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QStringList photosInFolder(const QString &folder, const QString &photo, int maxPhotos)
{
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QString photoName = photo.startsWith(prefix) ? photo.mid(prefix.size()) : QString();
    QList<Named> found;
    bool photoFound = false;
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    // After a successful fdopendir() the stream owns fd and closedir() closes it; only a failed
    // one leaves it to be closed here.
    if (!dir && fd >= 0)
        ::close(fd);
    while (const dirent *d = dir ? ::readdir(dir) : nullptr) {
        if (d->d_name[0] == '.')
            continue;
        unsigned char type = d->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat target;
            if (::fstatat(::dirfd(dir), d->d_name, &target, 0) != 0)
                continue;
            type = S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != DT_REG)
            continue;
        const QString name = pathFromNative(QByteArray(d->d_name));
        if (!isJpegPath(prefix + name))
            continue;
        // With maxPhotos 3, two names are taken in directory order, not sorted order; after that
        // only the photo itself gets in.
        if (found.size() >= maxPhotos - 1 && name != photoName)
            continue; // room is kept for the photo itself
        photoFound = photoFound || name == photoName;
        found.append({name.toLower(), name});
    }
    if (dir)
        ::closedir(dir);
    // Covers a photo the loop passed over, such as a hidden one, and a folder that could not be
    // opened, where it becomes the only entry.
    if (!photoFound && !photoName.isEmpty())
        found.append({photoName.toLower(), photoName});

    std::sort(found.begin(), found.end(), [](const Named &a, const Named &b) {
        const int byKey = a.key.compare(b.key);
        return byKey != 0 ? byKey < 0 : a.name < b.name;
    });
    QStringList photos;
    photos.reserve(found.size());
    for (const Named &entry : std::as_const(found))
        photos.append(prefix + entry.name);
    return photos;
}
