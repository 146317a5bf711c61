// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "thumbnails/thumbnailcache.h"

// A thumbnail for the list and where it came from.
struct Thumbnail
{
    enum class Origin {
        Failed, // the photo could not be decoded (or a fail entry says so): no image
        CacheHit, // read from the shared thumbnail cache
        Embedded, // the photo's own EXIF thumbnail
        Stored, // decoded, and written into the cache for the next time
        Unstored, // decoded, but the cache could not keep it
    };

    QImage image; // fitted in the box asked for, in device pixels, upright
    Origin origin = Origin::Failed;

    // Whether the image can be had again without decoding the photo.
    bool canFetchAgain() const
    {
        return origin == Origin::CacheHit || origin == Origin::Embedded || origin == Origin::Stored;
    }
};

// The box in device pixels a thumbnail of logical size is made for on a screen of ratio: rounded
// up, so that a fractional ratio never leaves the box a pixel short of the screen's.
QSize deviceBox(const QSize &logical, qreal ratio);

// Where thumbnails come from, cheapest first: the shared thumbnail cache, the photo's embedded
// EXIF thumbnail, a fail entry that says the photo cannot be decoded, the photo's first
// progressive scans, and last the ordinary scaled decode. Decoded thumbnails go into the cache at
// the size of the flavour that covers the box, so a later start, or a screen of another pixel
// ratio up to that flavour, reads them back instead of decoding.
//
// Every call reads files and pixels, so none may run on the GUI thread (see guithread.h). One
// source may be used from several threads at once: it keeps no state but the cache's folder.
class ThumbnailSource
{
public:
    // How much of a photo's head is read for its EXIF segment (at most 64 KB) and the frame header
    // after it, which gives the photo's size.
    static constexpr qint64 HeadBytes = 192 * 1024;

    explicit ThumbnailSource(const ThumbnailCache &cache = ThumbnailCache());

    // The thumbnail of the photo at path fitted in box device pixels.
    Thumbnail thumbnail(const QString &path, const QSize &box);

    // The same without decoding the photo: from the cache or the EXIF thumbnail; null otherwise.
    QImage fetchAgain(const QString &path, const QSize &box);

    // Only what the cache holds for the photo, under the same rules as thumbnail(): no EXIF
    // thumbnail, no decode; null when the cache has no valid entry.
    QImage cached(const QString &path, const QSize &box);

    const ThumbnailCache &cache() const { return diskCache; }

private:
    ThumbnailCache diskCache;
};
