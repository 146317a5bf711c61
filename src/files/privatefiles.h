// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// Writing files only their owner may read, into folders only their owner may enter, without ever
// writing through a link someone else placed on the way. Everything here works relative to open
// folder handles, so a folder swapped for a link after it was checked changes nothing.

// An open folder, closed when it goes.
class FolderHandle
{
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd)
        : m_fd(fd)
    {
    }
    FolderHandle(FolderHandle &&other) noexcept
        : m_fd(other.m_fd)
    {
        other.m_fd = -1;
    }
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    ~FolderHandle();

    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// The folder at an absolute path, each missing folder on the way created with mode 0700; folders
// that exist are left as they are and may be links (users move caches to other disks that way).
FolderHandle openOrCreateFolderPath(const QByteArray &absolutePath);

// The folder name inside parent, created with mode 0700 when missing. Refused (invalid handle) when
// it is a link or anything but a folder, or belongs to another user: what we write there must stay
// ours.
FolderHandle openOrCreatePrivateFolder(const FolderHandle &parent, const QByteArray &name);

// Puts data in folder under name, mode 0600: written to a fresh temporary name, then renamed over
// name, so readers see the old file or the whole new one, and a link at name is replaced rather
// than followed. Nothing is left behind when it fails (a write error, a full disk). No fsync: what
// goes here can be made again if a crash loses it.
bool replacePrivateFile(const FolderHandle &folder, const QByteArray &name, const QByteArray &data);

// The temporary name replacePrivateFile() writes name under first: "." + name + "." + up to 16 hex
// digits + ".tmp".
QByteArray temporaryNameFor(const QByteArray &name, quint64 tag);
// The name a temporary name of replacePrivateFile() stands for; empty when it is not one.
QByteArray nameOfTemporary(const QByteArray &temporary);

// Removes from folder the temporaries a killed writer left: regular files of this user (never what
// a link leads to), standing for a name isOurs() accepts, untouched for staleSeconds, so that
// another process's write in progress stays.
void removeStaleTemporaries(const FolderHandle &folder, qint64 staleSeconds,
                            bool (*isOurs)(const QByteArray &name));
