// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// The whole file at path, if it is a regular file of at most maxSize bytes when it is opened;
// empty otherwise. A FIFO or device with a photo's name would block the reader forever or never
// end, so neither is read.
QByteArray readRegularFile(const QString &path, qint64 maxSize);

// The first length bytes of the same file (all of it when shorter), under the same rule; *whole
// tells whether they are the entire file. For what sits at the head of a photo, such as its EXIF
// segment, without reading the many megabytes behind it.
QByteArray readRegularFileStart(const QString &path, qint64 maxSize, qint64 length, bool *whole);
