// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/thumbnailsource.h"

#include "decode/photoreader.h"
#include "decode/exifreader.h"
#include "decode/jpegscan.h"
#include "decode/inputlimits.h"
#include "decode/orientation.h"
#include "decode/progressivedc.h"
#include "files/filereading.h"
#include "thumbnails/guithread.h"

#include <QtMath>

namespace {

// The image fitted in box. A thumbnail made small for the cache has lost the photo's exact aspect
// to rounding; when the photo's own size is known (and agrees), the box is fitted from that, so a
// thumbnail has the same size whether it was decoded now or read from the cache.
QImage fitted(const QImage &image, const QSize &box, const QSize &photo = QSize())
{
    QSize size = fittedSize(image.size(), box);
    if (photo.isValid() && !photo.isEmpty()) {
        const QSize exact = fittedSize(photo, box);
        if (qAbs(exact.width() - size.width()) <= 1 && qAbs(exact.height() - size.height()) <= 1)
            size = exact;
    }
    if (image.isNull() || image.size() == size)
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The photo's size as shown, from its frame header and EXIF orientation; invalid when the data
// has no frame header.
QSize uprightPhotoSize(const QByteArray &data)
{
    return uprightSize(jpegFrameSize(data), exifTransformation(readExif(data).orientation));
}

QSize photoSize(const QString &path)
{
    // The frame header sits behind the EXIF segment, within the head of any camera file.
    bool whole = false;
    return uprightPhotoSize(
            readRegularFileStart(path, Limits::MaxFileSize, ThumbnailSource::HeadBytes, &whole));
}

int longSide(const QSize &box)
{
    return qMax(box.width(), box.height());
}

} // namespace

QSize deviceBox(const QSize &logical, qreal ratio)
{
    return QSize(qCeil(logical.width() * ratio - 0.01), qCeil(logical.height() * ratio - 0.01));
}

ThumbnailSource::ThumbnailSource(const ThumbnailCache &cache)
    : diskCache(cache)
{
}

Thumbnail ThumbnailSource::thumbnail(const QString &path, const QSize &box)
{
    checkOffGuiThread("thumbnail work");
    const int devicePixels = longSide(box);
    // A photo inside the cache is one of its thumbnails (or looks like one): it is shown, but
    // never written back into the cache, which would grow it by thumbnails of thumbnails.
    const bool cacheable = !diskCache.contains(path);
    ThumbnailKeys keys;
    if (cacheable) {
        keys = thumbnailKeys(path);
        const QImage hit = diskCache.find(keys, devicePixels);
        if (!hit.isNull())
            return {fitted(hit, box, photoSize(path)), Thumbnail::Origin::CacheHit};
    }

    bool whole = false;
    QByteArray data = readRegularFileStart(path, Limits::MaxFileSize, HeadBytes, &whole);
    QImage embedded = embeddedThumbnail(data, box);
    if (!embedded.isNull())
        return {fitted(embedded, box), Thumbnail::Origin::Embedded};

    if (cacheable && diskCache.hasFailure(keys))
        return {};

    if (!whole && !data.isEmpty()) {
        // A frame header further in than the head read above (behind large metadata) leaves an
        // EXIF thumbnail unjudged until now; one the head judged is not decoded again.
        const bool unjudged = readExif(data).thumbnailOffset >= 0 && jpegFrameSize(data).isEmpty();
        data = readRegularFile(path, Limits::MaxFileSize);
        if (unjudged) {
            embedded = embeddedThumbnail(data, box);
            if (!embedded.isNull())
                return {fitted(embedded, box), Thumbnail::Origin::Embedded};
        }
    }
    if (data.isEmpty())
        return {}; // missing, unreadable or not a regular file: nothing a fail entry could say

    const int flavour = ThumbnailCache::flavourSize(devicePixels);
    const QSize flavourBox(flavour, flavour);
    QImage image = decodeProgressiveDc(data, flavourBox);
    if (image.isNull())
        image = decodeScaled(data, flavourBox);
    if (image.isNull()) {
        if (cacheable)
            diskCache.storeFailure(keys);
        return {};
    }
    const bool stored = cacheable && diskCache.store(keys, image, devicePixels);
    return {fitted(image, box, uprightPhotoSize(data)),
            stored ? Thumbnail::Origin::Stored : Thumbnail::Origin::Unstored};
}

QImage ThumbnailSource::cached(const QString &path, const QSize &box)
{
    checkOffGuiThread("thumbnail cache read");
    if (diskCache.contains(path))
        return QImage();
    const QImage hit = diskCache.find(thumbnailKeys(path), longSide(box));
    return hit.isNull() ? hit : fitted(hit, box, photoSize(path));
}

QImage ThumbnailSource::fetchAgain(const QString &path, const QSize &box)
{
    checkOffGuiThread("thumbnail fetch");
    const QImage hit = cached(path, box);
    if (!hit.isNull())
        return hit;
    bool whole = false;
    const QByteArray head = readRegularFileStart(path, Limits::MaxFileSize, HeadBytes, &whole);
    return fitted(embeddedThumbnail(head, box), box);
}
