// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/privatefiles.h"

#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates folders and replaces files for the user alone, working relative to open folder handles
// instead of looking up whole paths again. openOrCreateFolderPath leads to a first handle,
// openOrCreatePrivateFolder goes one level down, and replacePrivateFile writes a temporary file
// there and renames it into place. An interrupted write can leave its temporary behind;
// removeStaleTemporaries finds such files by their names, which temporaryNameFor builds and
// nameOfTemporary takes apart.
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// The folder just created is made exactly 0700 whatever the umask took away or left.
FolderHandle openCreated(int parentFd, const char *name, bool created, int extraFlags)
{
    FolderHandle folder(::openat(parentFd, name, FolderFlags | extraFlags));
    if (folder.isValid() && created && ::fchmod(folder.fd(), 0700) != 0)
        return FolderHandle();
    return folder;
}

bool makeFolderAt(int parentFd, const char *name, bool *created)
{
    *created = ::mkdirat(parentFd, name, 0700) == 0;
    // A name that exists passes here whatever it is; O_DIRECTORY in the open that follows refuses
    // anything but a folder.
    return *created || errno == EEXIST;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, p, size_t(left));
        if (written < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may take only part of the data; the next round goes on from there.
        p += written;
        left -= written;
    }
    return true;
}

} // namespace

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept
{
    // Moving a handle onto itself would otherwise close its descriptor and leave -1. Resetting the
    // other handle gives each descriptor one owner, so it is closed once.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle openOrCreateFolderPath(const QByteArray &absolutePath)
{
    if (!absolutePath.startsWith('/'))
        return FolderHandle();
    FolderHandle existing(::open(absolutePath.constData(), FolderFlags));
    if (existing.isValid())
        return existing;

    FolderHandle current(::open("/", FolderFlags));
    const QList<QByteArray> parts = absolutePath.split('/');
    for (const QByteArray &part : parts) {
        if (part.isEmpty() || part == ".")
            continue;
        bool created = false;
        if (!current.isValid() || !makeFolderAt(current.fd(), part.constData(), &created))
            return FolderHandle();
        // The child is opened through the parent's descriptor before the assignment closes that
        // parent. A failed open leaves current invalid, which the next round turns into a failure.
        // Links are followed here, unlike in openOrCreatePrivateFolder.
        current = openCreated(current.fd(), part.constData(), created, 0);
    }
    return current;
}

FolderHandle openOrCreatePrivateFolder(const FolderHandle &parent, const QByteArray &name)
{
    // Only a single plain entry is accepted, so the result is a direct child of parent.
    if (!parent.isValid() || name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return FolderHandle();
    bool created = false;
    if (!makeFolderAt(parent.fd(), name.constData(), &created))
        return FolderHandle();
    FolderHandle folder = openCreated(parent.fd(), name.constData(), created, O_NOFOLLOW);
    // The checks use the open descriptor, not the name, so they apply to the very folder that is
    // returned. A folder that was already there but belongs to another user is refused.
    struct stat info;
    if (!folder.isValid() || ::fstat(folder.fd(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid())
        return FolderHandle();
    return folder;
}

bool replacePrivateFile(const FolderHandle &folder, const QByteArray &name, const QByteArray &data)
{
    if (!folder.isValid() || name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return false;
    // Only a temporary name that is already taken leads to another attempt; any other outcome
    // returns at once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray temporary
                = temporaryNameFor(name, QRandomGenerator::global()->generate64());
        // O_EXCL makes sure the file is new. It lies in the target's own folder because a rename
        // replaces a file in one step only within one file system.
        const int fd = ::openat(folder.fd(), temporary.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // The umask may have narrowed the mode given at creation; fchmod() sets it exactly.
        bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data);
        // close() is where some file systems (NFS, quotas) report a write that did not land.
        ok = ::close(fd) == 0 && ok;
        // Renaming comes last, so a failed write or close leaves the former file under name
        // untouched.
        ok = ok
                && ::renameat(folder.fd(), temporary.constData(), folder.fd(), name.constData())
                        == 0;
        if (!ok)
            ::unlinkat(folder.fd(), temporary.constData(), 0);
        return ok;
    }
    return false;
}

QByteArray temporaryNameFor(const QByteArray &name, quint64 tag)
{
    // Hidden and unmistakably temporary, so nothing takes a half-written file for a real one.
    return '.' + name + '.' + QByteArray::number(tag, 16) + ".tmp";
}

QByteArray nameOfTemporary(const QByteArray &temporary)
{
    constexpr char Suffix[] = ".tmp";
    // The shortest is ".n.0.tmp".
    if (temporary.size() < 8 || !temporary.startsWith('.') || !temporary.endsWith(Suffix))
        return QByteArray();
    // For ".n.0.tmp" this leaves "n.0". Splitting at the last dot lets the name itself contain
    // dots, as the tag never does.
    const QByteArray middle = temporary.mid(1, temporary.size() - 1 - qsizetype(strlen(Suffix)));
    const qsizetype dot = middle.lastIndexOf('.');
    const QByteArray tag = middle.mid(dot + 1);
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    // A 64-bit tag has at most 16 hex digits, which number() writes in lower case. A dot at 0
    // would mean an empty name, and -1 that there is no tag.
    if (dot <= 0 || tag.isEmpty() || tag.size() > 16 || !std::all_of(tag.begin(), tag.end(), isHex))
        return QByteArray();
    return middle.left(dot);
}

void removeStaleTemporaries(const FolderHandle &folder, qint64 staleSeconds,
                            bool (*isOurs)(const QByteArray &name))
{
    if (!folder.isValid())
        return;
    // Opened anew because closedir() will close this descriptor while folder keeps its own; a
    // duplicate would also share its reading position.
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    // The stream owns fd only once fdopendir() succeeds; until then it has to be closed here.
    if (!dir) {
        ::close(fd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name = nameOfTemporary(QByteArray(entry->d_name));
        // isOurs is asked about the final name, not the temporary one, and can so spare files that
        // merely look alike.
        if (name.isEmpty() || !isOurs(name))
            continue;
        struct stat info;
        // A young temporary may still be in the middle of a write. With staleSeconds at 3600, one
        // changed 3540 seconds ago stays, as does one whose time lies in the future.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid() || now - info.st_mtim.tv_sec < staleSeconds)
            continue;
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}
