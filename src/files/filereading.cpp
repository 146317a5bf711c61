// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/filereading.h"

#include "files/nativepath.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads at most length bytes (all when negative) of a regular file of at most maxSize bytes.
QByteArray readRegular(const QString &path, qint64 maxSize, qint64 length, bool *whole)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info;
    QByteArray data;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxSize) {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            data = length < 0 ? file.readAll() : file.read(length);
        if (whole)
            *whole = !data.isEmpty() && data.size() >= info.st_size;
    }
    ::close(fd);
    return data;
}

} // namespace

QByteArray readRegularFile(const QString &path, qint64 maxSize)
{
    return readRegular(path, maxSize, -1, nullptr);
}

QByteArray readRegularFileStart(const QString &path, qint64 maxSize, qint64 length, bool *whole)
{
    if (whole)
        *whole = false;
    return readRegular(path, maxSize, length, whole);
}
