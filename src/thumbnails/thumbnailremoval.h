// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Removing a photo's entries from the shared thumbnail cache when the photo goes, as the
// Thumbnail Managing Standard asks: a deleted photo must not stay visible in ~/.cache.

// Removes the entries of the photo at path (as pathFromNative() gives it), under the URI of the
// path by name and with its folder's links resolved, from every flavour and fail/ folder of the
// cache at cacheRoot (empty: the default), and returns how many went. An entry goes only when its
// own Thumb::URI says that URI, and no link is followed, so nothing but the cache's own files can
// go. Reads files: not on the GUI thread.
int removeCachedThumbnails(const QString &path, const QString &cacheRoot = QString());
// The same for many photos at once (a folder that went, a batch deleted elsewhere): each of the
// cache's folders is opened and listed once for the whole batch, not once per photo.
int removeCachedThumbnails(const QStringList &paths, const QString &cacheRoot = QString());
// The same on a worker thread, for those of paths whose photo is gone from the disk (a photo still
// there keeps them: it only left the list); returns at once.
void forgetCachedThumbnails(const QStringList &paths);

// The Thumb::URI a cache entry's PNG data declares; empty when the data is not such a PNG.
QString thumbnailUriOf(const QByteArray &png);
