// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/fileidentity.h"

#include "files/nativepath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity identityOf(const struct stat &info)
{
    FileIdentity identity;
    identity.valid = true;
    identity.device = quint64(info.st_dev);
    identity.inode = quint64(info.st_ino);
    identity.size = qint64(info.st_size);
    identity.mtimeSeconds = qint64(info.st_mtim.tv_sec);
    identity.mtimeNanoseconds = qint64(info.st_mtim.tv_nsec);
    return identity;
}

bool isGoneError(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

bool sameFile(const FileIdentity &a, const FileIdentity &b)
{
    return a.valid && b.valid && a.device == b.device && a.inode == b.inode && a.size == b.size
            && a.mtimeSeconds == b.mtimeSeconds && a.mtimeNanoseconds == b.mtimeNanoseconds;
}

FileIdentity fileIdentity(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::lstat(nativePath(path).constData(), &info) != 0)
        return FileIdentity();
    return identityOf(info);
}

RemoveResult removeIfUnchanged(const QString &path, const FileIdentity &expected)
{
    const QByteArray native = nativePath(path);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0
            ? QByteArrayLiteral(".")
            : (slash == 0 ? QByteArrayLiteral("/") : native.left(slash));
    const QByteArray name = slash < 0 ? native : native.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return {RemoveOutcome::Failed, EINVAL};

    // The folder held open, so a folder renamed or replaced meanwhile cannot point the name
    // elsewhere between the check and the removal.
    const int folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        const int error = errno;
        return isGoneError(error) ? RemoveResult {RemoveOutcome::AlreadyGone, 0}
                                  : RemoveResult {RemoveOutcome::Failed, error};
    }
    RemoveResult result;
    struct stat info;
    if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        result = isGoneError(error) ? RemoveResult {RemoveOutcome::AlreadyGone, 0}
                                    : RemoveResult {RemoveOutcome::Failed, error};
    } else if (!sameFile(identityOf(info), expected)) {
        result = {RemoveOutcome::Changed, 0};
    } else if (::unlinkat(folderFd, name.constData(), 0) == 0) {
        // A window remains between the check above and this unlink, a few system calls wide: the
        // kernel has no "unlink if this inode", so a rename over the name just then would still
        // have the newcomer removed. Everything slower than that is caught.
        result = {RemoveOutcome::Removed, 0};
    } else {
        const int error = errno;
        result = error == ENOENT ? RemoveResult {RemoveOutcome::AlreadyGone, 0}
                                 : RemoveResult {RemoveOutcome::Failed, error};
    }
    ::close(folderFd);
    return result;
}
