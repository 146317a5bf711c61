// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// The file:// URI of an absolute path's bytes, escaped as GLib's g_filename_to_uri() does (letters,
// digits and !$&'()*+,-./:=@_~ stay, other bytes become upper-case %XX), since shared thumbnails
// are named by the hash of this exact string. Empty when the path is not absolute.
QString fileUri(const QByteArray &absolutePath);

// The path bytes of a file:/// URI as fileUri() writes them; empty when uri is anything else
// (another scheme or host, a bad escape, an escaped NUL).
QByteArray filePathFromUri(const QString &uri);
