// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// Removing a photo's entries from the shared thumbnail cache when the photo goes, as the
// Thumbnail Managing Standard asks: a deleted photo must not stay visible in ~/.cache.

// Removes the entries that stand for the photo at path (given as pathFromNative() makes it) from
// every flavour folder and every fail/ subfolder of the cache at cacheRoot (empty: the default
// cache, as ThumbnailCache finds it). An entry goes only when its name is the MD5 of the photo's
// URI and its own Thumb::URI says that URI; links are never followed (neither a flavour folder nor
// an entry that is a link is touched), so nothing outside the cache's own files can be removed.
// The URIs are those of the path with its folder's links resolved, and of the path by name. Reads
// and decodes the entries' PNG text: call it off the GUI thread. Returns how many went.
int removeCachedThumbnails(const QString &path, const QString &cacheRoot = QString());

// The Thumb::URI a cache entry's PNG data declares; empty when the data is not such a PNG.
QString thumbnailUriOf(const QByteArray &png);
