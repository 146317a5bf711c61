// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/thumbnailsource.h"

#include "decode/exifreader.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/orientation.h"
#include "decode/photoreader.h"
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

// The photo's upright size as its cache entry gives it (Thumb::Image::Width and Height), when that
// has the entry's own shape; invalid otherwise (absent, junk, or another program's unrotated size),
// and then only the photo's head can tell.
QSize entryPhotoSize(const QImage &entry)
{
    bool wide = false;
    bool high = false;
    const int width = entry.text(QStringLiteral("Thumb::Image::Width")).toInt(&wide);
    const int height = entry.text(QStringLiteral("Thumb::Image::Height")).toInt(&high);
    if (!wide || !high || width <= 0 || height <= 0 || width > Limits::MaxPhotoSide
        || height > Limits::MaxPhotoSide)
        return QSize();
    const QSize photo(width, height);
    const QSize shape = fittedSize(photo, entry.size());
    if (qAbs(shape.width() - entry.width()) > 1 || qAbs(shape.height() - entry.height()) > 1)
        return QSize();
    return photo;
}

// The size a cache hit is fitted to: the entry's word for it, else the photo's head.
QSize hitPhotoSize(const QImage &hit, const QString &path)
{
    const QSize photo = entryPhotoSize(hit);
    return photo.isValid() ? photo : photoSize(path);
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
            return {fitted(hit, box, hitPhotoSize(hit, path)), Thumbnail::Origin::CacheHit};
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
    const QSize upright = uprightPhotoSize(data);
    if (upright.isValid() && !upright.isEmpty()) {
        image.setText(QStringLiteral("Thumb::Image::Width"), QString::number(upright.width()));
        image.setText(QStringLiteral("Thumb::Image::Height"), QString::number(upright.height()));
    }
    const bool stored = cacheable && diskCache.store(keys, image, devicePixels);
    return {fitted(image, box, upright),
            stored ? Thumbnail::Origin::Stored : Thumbnail::Origin::Unstored};
}

QImage ThumbnailSource::cached(const QString &path, const QSize &box)
{
    checkOffGuiThread("thumbnail cache read");
    if (diskCache.contains(path))
        return QImage();
    const QImage hit = diskCache.find(thumbnailKeys(path), longSide(box));
    return hit.isNull() ? hit : fitted(hit, box, hitPhotoSize(hit, path));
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
