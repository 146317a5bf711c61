// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/photodecoder.h"

#include "decode/decoding.h"
#include "decode/jpegscan.h"
#include "decode/limits.h"
#include "decode/pngcheck.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// A reader over a copy of data: QBuffer wants a QByteArray it may point at for its whole life.
struct BufferReader
{
    explicit BufferReader(const QByteArray &data)
        : bytes(data)
        , buffer(&bytes)
    {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        // Only the formats photos come in; withinBounds has turned away the rest.
        reader.setFormat(photoFormat(data));
        reader.setDecideFormatFromContent(false);
        reader.setAutoTransform(true);
    }

    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;
};

bool withinBounds(const QByteArray &data)
{
    return !data.isEmpty() && jpegScanCount(data) <= Limits::MaxScans && pngChunksWithinData(data)
            && !photoFormat(data).isEmpty();
}

} // namespace

PhotoHeader readPhotoHeader(const QByteArray &data)
{
    PhotoHeader header;
    if (!withinBounds(data))
        return header;
    BufferReader source(data);
    const QSize stored = source.reader.size();
    if (stored.isEmpty())
        return header;
    header.storedSize = stored;
    header.transformation = source.reader.transformation();
    header.size = header.transformation & QImageIOHandler::TransformationRotate90
            ? stored.transposed()
            : stored;
    return header;
}

QTransform storedToUpright(const QSize &storedSize, QImageIOHandler::Transformations transformation)
{
    const qreal w = storedSize.width();
    const qreal h = storedSize.height();
    // QTransform composes left to right: the first step applied to a point comes first.
    QTransform t;
    if (transformation == QImageIOHandler::TransformationRotate270) {
        // A quarter turn counter-clockwise: (x, y) goes to (y, w - x).
        return QTransform(0, -1, 1, 0, 0, w);
    }
    if (transformation & QImageIOHandler::TransformationMirror)
        t *= QTransform(-1, 0, 0, 1, w, 0);
    if (transformation & QImageIOHandler::TransformationFlip)
        t *= QTransform(1, 0, 0, -1, 0, h);
    if (transformation & QImageIOHandler::TransformationRotate90) {
        // A quarter turn clockwise: (x, y) goes to (h - y, x).
        t *= QTransform(0, 1, -1, 0, h, 0);
    }
    return t;
}

QRect storedRect(const QRect &region, const PhotoHeader &header)
{
    const QTransform toStored
            = storedToUpright(header.storedSize, header.transformation).inverted();
    return toStored.mapRect(QRectF(region)).toAlignedRect();
}

QImage decodeRegion(const QByteArray &data, const QRect &region, const QSize &outputSize)
{
    const PhotoHeader header = readPhotoHeader(data);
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

    limitDecoderMemory();
    BufferReader source(data);
    const bool sideways = header.transformation & QImageIOHandler::TransformationRotate90;
    // The clip and the scaled size apply to the stored pixels; the turn upright comes last.
    source.reader.setClipRect(stored);
    source.reader.setScaledSize(sideways ? outputSize.transposed() : outputSize);
    return source.reader.read();
}

FittedPhoto decodeFitted(const QByteArray &data, const QSize &deviceArea)
{
    // decodeScaled's work, with the full size kept from the same reader: this decode is what the
    // first paint of the photo window waits for, and the scan count walks the whole file.
    FittedPhoto photo;
    photo.data = data;
    if (!withinBounds(data))
        return photo;
    limitDecoderMemory();
    BufferReader source(data);
    const bool sideways = source.reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize stored = source.reader.size();
    const QSize upright = sideways ? stored.transposed() : stored;
    const QSize shown = fittedSize(upright, deviceArea);
    source.reader.setScaledSize(sideways ? shown.transposed() : shown);
    photo.image = boundedTo(source.reader.read(), deviceArea);
    // Some formats (icons, for one) tell no size before they are read; then the decode is all
    // there is of the photo, and zooming stops at it.
    if (!photo.image.isNull())
        photo.size = upright.isEmpty() ? photo.image.size() : upright;
    return photo;
}
