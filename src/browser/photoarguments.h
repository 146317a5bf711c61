// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A photo named on the command line or in a request to open files, as a desktop entry's %U passes
// it: a path or a file:// URI.
struct PhotoArgument
{
    // The photo's absolute path as a path string (pathFromNative()); empty when it was refused.
    QString path;
    // Why it was refused, in words for the person who asked.
    QString problem;
};

// Resolves argument, bytes as the command line or the bus gave them. A file URI (no host, or
// "localhost") has its escapes decoded byte by byte, so a name that is not UTF-8 keeps its bytes;
// a path is taken relative to workingFolder (as getcwd() gives it; when empty, only absolute paths
// and URIs are taken). "." and doubled "/" are dropped; a path through ".." is resolved by the file
// system, as the kernel would follow it. Accepted only when it names a regular file that can be
// read and begins as a JPEG does; a folder, a missing file, a device, a FIFO, or a file of
// another kind is refused, and only a regular file is ever opened to find out.
PhotoArgument resolvePhotoArgument(const QByteArray &argument, const QByteArray &workingFolder);

// The path under which a scan of roots lists the photo at path (absolute, as resolved above), when
// it lies under one of them: path itself when it goes through a root's own path, otherwise, when
// the root's real folder holds it (the root or a folder above it is a link, or the photo was named
// through a link to the root), the root's path followed by the rest. Empty when under none.
QString pathUnderRoots(const QString &path, const QStringList &roots);

// A path as a terminal may print it: the name a person reads (displayName()), with control
// characters shown as "?", so a name cannot move the cursor, set colours or retitle the terminal,
// and shortened to MessageNameLength (shortenedForMessage()), so a huge one stays a short line.
QString printableName(const QString &path);

// The absolute file:// URI for a path string, which another instance resolves back to the same
// bytes (see resolvePhotoArgument()).
QString photoUri(const QString &path);
