// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/filereading.h"

#include "files/nativepath.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads at most length bytes (all when negative) of a regular file of at most maxSize bytes.
QByteArray readRegular(const QString &path, qint64 maxSize, qint64 length, bool *whole,
                       LastLink links)
{
    const OpenedRegularFile opened = openRegularFile(nativePath(path), links);
    if (opened.fd < 0)
        return {};
    QByteArray data;
    if (opened.size <= maxSize) {
        QFile file;
        if (file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            data = length < 0 ? file.readAll() : file.read(length);
        if (whole)
            *whole = !data.isEmpty() && data.size() >= opened.size;
    }
    ::close(opened.fd);
    return data;
}

} // namespace

OpenedRegularFile openRegularFile(const QByteArray &native, LastLink links)
{
    return openRegularFileAt(AT_FDCWD, native, links);
}

OpenedRegularFile openRegularFileAt(int folderFd, const QByteArray &name, LastLink links)
{
    OpenedRegularFile result;
    const int nofollow = links == LastLink::Refuse ? O_NOFOLLOW : 0;
    const int pathFd = ::openat(folderFd, name.constData(), O_PATH | O_CLOEXEC | nofollow);
    if (pathFd < 0) {
        result.error = errno;
        return result;
    }
    struct stat info;
    if (::fstat(pathFd, &info) != 0) {
        result.error = errno;
        ::close(pathFd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        // With LastLink::Refuse, a link is the descriptor's own file here, and no regular one.
        result.notRegular = true;
        result.folder = S_ISDIR(info.st_mode);
        ::close(pathFd);
        return result;
    }
    // Opening the descriptor's /proc entry opens that very inode, whatever the name says by now.
    char reopen[40];
    std::snprintf(reopen, sizeof reopen, "/proc/self/fd/%d", pathFd);
    int fd = ::open(reopen, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        // No /proc (a bare build root): by name again, which leaves the few instructions between
        // the two opens for a rename to put a FIFO there; the check below then refuses what came.
        fd = ::openat(folderFd, name.constData(),
                      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | nofollow);
    }
    if (fd < 0) {
        result.error = errno;
        ::close(pathFd);
        return result;
    }
    struct stat now;
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || !sameInode(info, now)) {
        result.notRegular = true;
        ::close(fd);
        ::close(pathFd);
        return result;
    }
    ::close(pathFd);
    result.fd = fd;
    result.size = qint64(now.st_size);
    return result;
}

QByteArray readRegularFile(const QString &path, qint64 maxSize, LastLink links)
{
    return readRegular(path, maxSize, -1, nullptr, links);
}

QByteArray readRegularFileStart(const QString &path, qint64 maxSize, qint64 length, bool *whole)
{
    if (whole)
        *whole = false;
    return readRegular(path, maxSize, length, whole, LastLink::Follow);
}
