// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/photoarguments.h"

#include "files/filereading.h"
#include "files/nativepath.h"
#include "files/shortenedtext.h"
#include "thumbnails/fileuri.h"

#include <QList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

bool hasFileScheme(const QByteArray &argument)
{
    return argument.left(5).toLower() == "file:";
}

// The local path bytes of a file URI; false when it names no local file.
bool pathOfFileUri(const QByteArray &uri, QByteArray *path)
{
    QByteArray rest = uri.mid(5);
    // file:///path, file://localhost/path, and the short file:/path that some programs write.
    if (rest.startsWith("//localhost/"))
        rest = rest.mid(11);
    else if (rest.startsWith("///"))
        rest = rest.mid(2);
    else if (rest.startsWith("//") || !rest.startsWith('/'))
        return false; // another host's file, or no path at all
    if (rest.contains('?') || rest.contains('#'))
        return false; // a query or fragment names no file
    // A launcher that passes raw bytes beyond ASCII (an IRI) means those very bytes.
    QByteArray escaped;
    escaped.reserve(rest.size());
    for (const char c : std::as_const(rest)) {
        if (uchar(c) >= 0x80 || uchar(c) <= 0x20)
            escaped += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        else
            escaped += c;
    }
    *path = filePathFromUri(QStringLiteral("file://") + QString::fromLatin1(escaped));
    return !path->isEmpty();
}

// The absolute path without "." components and doubled "/"; *climbs tells whether a ".." remains.
QByteArray cleanedPath(const QByteArray &absolute, bool *climbs)
{
    QByteArray clean;
    *climbs = false;
    for (const QByteArray &part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        *climbs = *climbs || part == "..";
        clean += '/' + part;
    }
    return clean.isEmpty() ? QByteArrayLiteral("/") : clean;
}

QByteArray realPath(const QByteArray &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return QByteArray();
    return QByteArray(resolved);
}

QString errorText(int error)
{
    return QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
}

// Empty when path names a readable regular file that begins as a JPEG (its SOI marker and the
// next marker's 0xFF); otherwise why not. What is there is judged before anything is opened for
// reading: a FIFO named by a caller is never opened, so its writer never sees a reader.
QString photoProblem(const QByteArray &path)
{
    const OpenedRegularFile file = openRegularFile(path);
    if (file.fd < 0) {
        if (file.folder)
            return QStringLiteral("a folder, not a photo");
        if (file.notRegular)
            return QStringLiteral("not a regular file");
        if (file.error == ENOENT || file.error == ENOTDIR)
            return QStringLiteral("no such file");
        return errorText(file.error);
    }
    unsigned char head[3] = {0, 0, 0};
    // A file that says it is empty (as /proc's do) is no photo: nothing of it is read.
    const bool jpeg = file.size >= qint64(sizeof head)
            && ::read(file.fd, head, sizeof head) == ssize_t(sizeof head) && head[0] == 0xff
            && head[1] == 0xd8 && head[2] == 0xff;
    ::close(file.fd);
    return jpeg ? QString() : QStringLiteral("not a JPEG photo");
}

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// folder with the "/" that begins the paths under it.
QString folderPrefix(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

PhotoArgument resolvePhotoArgument(const QByteArray &argument, const QByteArray &workingFolder)
{
    PhotoArgument photo;
    QByteArray path;
    if (argument.isEmpty()) {
        photo.problem = QStringLiteral("no photo named");
        return photo;
    }
    if (hasFileScheme(argument) || argument.contains("://")) {
        if (!hasFileScheme(argument) || !pathOfFileUri(argument, &path)) {
            photo.problem = QStringLiteral("not the URI of a local file");
            return photo;
        }
    } else if (argument.startsWith('/')) {
        path = argument;
    } else if (workingFolder.startsWith('/')) {
        path = workingFolder + '/' + argument;
    } else {
        photo.problem = QStringLiteral("not an absolute path");
        return photo;
    }

    bool climbs = false;
    path = cleanedPath(path, &climbs);
    if (climbs) {
        // "a/link/../b" is where the kernel goes from the link's target, not "a/b".
        const QByteArray real = realPath(path);
        if (!real.isEmpty())
            path = real;
    }
    photo.problem = photoProblem(path);
    if (photo.problem.isEmpty())
        photo.path = pathFromNative(path);
    return photo;
}

QString pathUnderRoots(const QString &path, const QStringList &roots)
{
    QStringList folders;
    for (const QString &root : roots) {
        if (!root.startsWith(QLatin1Char('/')))
            continue;
        const QString folder = withoutTrailingSlashes(root);
        if (path.size() > folderPrefix(folder).size() && path.startsWith(folderPrefix(folder)))
            return path;
        folders.append(folder);
    }
    const QByteArray real = realPath(nativePath(path));
    if (real.isEmpty())
        return QString();
    const QString realText = pathFromNative(real);
    for (const QString &folder : std::as_const(folders)) {
        const QByteArray realRoot = realPath(nativePath(folder));
        if (realRoot.isEmpty())
            continue;
        const QString realFolder = folderPrefix(pathFromNative(realRoot));
        if (realText.size() > realFolder.size() && realText.startsWith(realFolder))
            return folderPrefix(folder) + realText.mid(realFolder.size());
    }
    return QString();
}

QString printableName(const QString &path)
{
    QString name = displayName(path);
    for (QChar &c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            c = QLatin1Char('?');
    }
    return shortenedForMessage(name);
}

QString photoUri(const QString &path)
{
    return fileUri(nativePath(path));
}
