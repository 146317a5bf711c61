// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// The file:// URI of an absolute local path given as its bytes, escaped byte by byte as GLib's
// g_filename_to_uri() does: letters, digits and !$&'()*+,-./:=@_~ stay, every other byte becomes
// %XX in upper-case hex. The GNOME side of the desktop names shared thumbnails by the hash of this
// exact string, so a name escaped any other way (QUrl keeps [ ] ;) would miss its thumbnail.
// Empty when the path is not absolute.
QString fileUri(const QByteArray &absolutePath);

// The path bytes of a file:/// URI as fileUri() writes them; empty when uri is anything else
// (another scheme or host, a bad escape, an escaped NUL).
QByteArray filePathFromUri(const QString &uri);
