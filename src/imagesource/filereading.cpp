/*
 * Reads through one descriptor, so the file whose type and size were checked is the file read.
 */
#include "imagesource/filereading.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray readRegularFile(const QString &path, qint64 maxSize)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would already block here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info;
    QByteArray data;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxSize) {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            data = file.readAll();
    }
    ::close(fd);
    return data;
}
