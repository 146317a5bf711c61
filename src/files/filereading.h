// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// Whether a link as the last part of a path is followed to what it names.
enum class LastLink { Follow, Refuse };

// A regular file opened for reading, or why not.
struct OpenedRegularFile
{
    int fd = -1; // open for reading (the caller closes it); -1 when not opened
    int error = 0; // errno when the name could not be looked up or the file opened
    bool notRegular = false; // something else is there (and folder tells whether a folder)
    bool folder = false;
    qint64 size = 0;
};

// Opens the file at native (a path's bytes) for reading only when it is a regular file: what is
// there is judged on an O_PATH descriptor, which opens nothing, and the file is then opened through
// that descriptor, so a FIFO, a device or a folder is never opened for reading (a FIFO's writer
// would see a reader; some devices act on being opened).
OpenedRegularFile openRegularFile(const QByteArray &native, LastLink links = LastLink::Follow);
// The same for name inside the folder open as folderFd (or AT_FDCWD), as openat() takes them.
OpenedRegularFile openRegularFileAt(int folderFd, const QByteArray &name, LastLink links);

// The whole file at path, if it is a regular file of at most maxSize bytes when it is opened;
// empty otherwise. A FIFO or device with a photo's name would block the reader forever or never
// end, so neither is opened.
QByteArray readRegularFile(const QString &path, qint64 maxSize, LastLink links = LastLink::Follow);

// The first length bytes of the same file (all of it when shorter), under the same rule; *whole
// tells whether they are the entire file. For what sits at the head of a photo, such as its EXIF
// segment, without reading the many megabytes behind it.
QByteArray readRegularFileStart(const QString &path, qint64 maxSize, qint64 length, bool *whole);
