// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// File names on Linux are bytes, not text: old cameras, FAT cards and zip files write Latin-1
// names such as "caf\xe9.jpg". QFile::decodeName() turns every byte that is not UTF-8 into U+FFFD
// and so loses the file (and may find another one). Paths are therefore carried as a QString that
// maps back to the exact bytes: valid UTF-8 decodes as usual, and each byte that is not part of
// valid UTF-8 becomes the lone surrogate U+DC80 + (byte - 0x80), as Python's "surrogateescape"
// does. Valid UTF-8 never decodes to a surrogate, so the mapping is one to one.

// The path string for the bytes a directory listing or the command line gave.
QString pathFromNative(const QByteArray &native);

// The bytes to hand the operating system for a path string from pathFromNative(): the exact bytes
// it came from. Other text encodes as UTF-8 (a lone surrogate outside the escapes as U+FFFD).
QByteArray nativePath(const QString &path);

// The path or file name as a person reads it: escaped bytes shown as the Latin-1 letters they
// most likely were ("caf\xe9.jpg" shows as "café.jpg").
QString displayName(const QString &path);
