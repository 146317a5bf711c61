// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/photodecoder.h"

#include "decode/decoding.h"
#include "decode/jpegscan.h"
#include "decode/limits.h"

namespace {

PhotoHeader headerOf(PhotoReader &reader)
{
    PhotoHeader header;
    const QSize stored = reader.storedSize();
    if (stored.isEmpty())
        return header;
    header.storedSize = stored;
    header.transformation = reader.transformation();
    header.size = uprightSize(stored, header.transformation);
    return header;
}

} // namespace

PhotoHeader readPhotoHeader(const QByteArray &data)
{
    PhotoReader reader(data);
    return headerOf(reader);
}

QRect storedRect(const QRect &region, const PhotoHeader &header)
{
    const QTransform toStored
            = storedToUpright(header.storedSize, header.transformation).inverted();
    return toStored.mapRect(QRectF(region)).toAlignedRect();
}

QImage decodeRegion(const QByteArray &data, const QRect &region, const QSize &outputSize)
{
    PhotoReader reader(data);
    const PhotoHeader header = headerOf(reader);
    if (!header.isValid() || outputSize.isEmpty())
        return QImage();
    const QRect clipped = region & QRect(QPoint(0, 0), header.size);
    if (clipped.isEmpty() || clipped != region)
        return QImage();
    const qint64 bytes = qint64(outputSize.width()) * outputSize.height() * 4;
    if (bytes > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return QImage();
    // The decoder reads a region's rows from the top of the photo down to it, whole: for a frame
    // its data cannot hold that is seconds of grey, and beyond the largest photos' pixels (a
    // 200 MP camera's) it is more work than any sharper view is worth.
    const QRect stored = storedRect(region, header);
    if (!jpegDataCanHold(data, header.storedSize)
        || qint64(header.storedSize.width()) * (stored.bottom() + 1)
                > Limits::MaxRegionDecodePixels)
        return QImage();
    return reader.readRegion(stored, outputSize);
}

FittedPhoto decodeFitted(const QByteArray &data, const QSize &deviceArea)
{
    // decodeScaled's decode, with the full size kept from the same reader: this decode is what the
    // first paint of the photo window waits for, and the bounds check walks the whole file.
    FittedPhoto photo;
    photo.data = data;
    PhotoReader reader(data);
    const QSize upright = uprightSize(reader.storedSize(), reader.transformation());
    photo.image = reader.readFitted(deviceArea);
    // Some formats (icons, for one) tell no size before they are read; then the decode is all
    // there is of the photo, and zooming stops at it.
    if (!photo.image.isNull())
        photo.size = upright.isEmpty() ? photo.image.size() : upright;
    return photo;
}
