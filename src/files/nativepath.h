// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// File names are bytes, and cameras or FAT cards write Latin-1 ones ("caf\xe9.jpg") that
// QFile::decodeName() would make U+FFFD, losing the file: so a path QString keeps valid UTF-8 as
// text and each other byte as the lone surrogate U+DC80 + (byte - 0x80), which UTF-8 never gives.

// The path string for the bytes a directory listing or the command line gave.
QString pathFromNative(const QByteArray &native);

// The bytes to hand the operating system for a path string from pathFromNative(): the exact bytes
// it came from. Other text encodes as UTF-8 (a lone surrogate outside the escapes as U+FFFD).
QByteArray nativePath(const QString &path);

// The path or file name as a person reads it: escaped bytes shown as the Latin-1 letters they
// most likely were ("caf\xe9.jpg" shows as "café.jpg").
QString displayName(const QString &path);
