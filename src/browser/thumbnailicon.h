// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <memory>

#include "thumbnails/thumbnailpixmapcache.h"

class ImageLoader;

// An icon that shows pixmap (its size and device pixel ratio) for path and keeps only a handle:
// once its pixels have been pushed out of pixmaps, painting it asks pixmaps to fetch them again on
// a worker thread and paints nothing meanwhile. It is never null, and draws as QIcon(pixmap)
// would.
QIcon thumbnailIcon(const std::shared_ptr<ThumbnailPixmapCache> &pixmaps, const QString &path,
                    const QPixmap &pixmap);

// What a list row keeps of a thumbnail the loader's iconLoaded() carried: a handle when its
// pixels can be had again without a decode, and otherwise (the cache could not keep them, or the
// pixmap is not the one just loaded) the pixmap itself; a null icon for a null pixmap.
QIcon listIcon(const ImageLoader &loader, const QString &path, const QPixmap &pixmap);
// The same for a thumbnail whose pixels can be had again (fetchable) or not.
QIcon listIcon(const std::shared_ptr<ThumbnailPixmapCache> &pixmaps, const QString &path,
               const QPixmap &pixmap, bool fetchable);
