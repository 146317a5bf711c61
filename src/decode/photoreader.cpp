// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/photoreader.h"

#include "decode/decodecounts.h"
#include "decode/exifreader.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/orientation.h"
#include "decode/pngchunks.h"
#include "decode/progressivedc.h"

QSize fittedSize(const QSize &imageSize, const QSize &bounds)
{
    const QSize fitted = imageSize.scaled(bounds, Qt::KeepAspectRatio);
    // A sliver of an image (1000 x 1 into 100 x 100) would round to no pixels at all and fail to
    // decode; keep at least one pixel of it.
    if (!imageSize.isEmpty() && !bounds.isEmpty())
        return fitted.expandedTo(QSize(1, 1));
    return fitted;
}

QByteArray photoFormat(const QByteArray &data)
{
    static const QByteArrayList accepted {"jpeg", "png", "webp", "gif", "bmp"};
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    return accepted.contains(format) ? format : QByteArray();
}

QImage boundedTo(const QImage &image, const QSize &box)
{
    if (image.isNull() || (image.width() <= box.width() && image.height() <= box.height()))
        return image;
    const QSize fitted = fittedSize(image.size(), box);
    if (fitted.isEmpty())
        return QImage();
    return image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

PhotoReader::PhotoReader(const QByteArray &data)
    : m_bytes(data)
    , m_buffer(&m_bytes)
{
    if (data.isEmpty() || jpegScanCount(data) > Limits::MaxScans || !pngChunksWithinData(data))
        return;
    const QByteArray format = photoFormat(data);
    if (format.isEmpty())
        return;
    m_buffer.open(QIODevice::ReadOnly);
    m_reader.setDevice(&m_buffer);
    m_reader.setFormat(format);
    m_reader.setDecideFormatFromContent(false);
    m_reader.setAutoTransform(true);
    const QSize declared = m_reader.size();
    if (declared.width() > Limits::MaxPhotoSide || declared.height() > Limits::MaxPhotoSide)
        return;
    m_valid = true;
}

QSize PhotoReader::storedSize()
{
    return m_valid ? m_reader.size() : QSize();
}

QImageIOHandler::Transformations PhotoReader::transformation()
{
    return m_valid ? m_reader.transformation() : QImageIOHandler::TransformationNone;
}

QImage PhotoReader::readFitted(const QSize &box)
{
    if (!m_valid)
        return QImage();
    // The reader applies the scaled size to the pixels as stored and turns them upright after, so
    // a sideways photo is fitted with its sides swapped and then swapped back (a quarter turn
    // swaps them either way).
    const QImageIOHandler::Transformations turn = transformation();
    const QSize shown = fittedSize(uprightSize(storedSize(), turn), box);
    m_reader.setScaledSize(uprightSize(shown, turn));
    DecodeCounts::countWholeDecode();
    return boundedTo(m_reader.read(), box);
}

QImage PhotoReader::readRegion(const QRect &storedRect, const QSize &outputSize)
{
    if (!m_valid)
        return QImage();
    // The clip and the scaled size apply to the stored pixels; the turn upright comes last.
    m_reader.setClipRect(storedRect);
    m_reader.setScaledSize(uprightSize(outputSize, transformation()));
    return m_reader.read();
}

QImage decodeScaled(const QByteArray &data, const QSize &size)
{
    return PhotoReader(data).readFitted(size);
}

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
    // Qt's reader turns every row down to the region's last into pixels, whole, then clips them.
    const double scale = qMin(1.0, double(outputSize.width()) / qMax(1, region.width()));
    DecodeCounts::countRegionPixels(quint64(header.storedSize.width() * scale)
                                    * quint64((stored.bottom() + 1) * scale));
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

FittedPhoto decodeFittedOrRough(const QByteArray &data, const QSize &deviceArea)
{
    FittedPhoto photo = decodeFitted(data, deviceArea);
    if (!photo.image.isNull() || deviceArea.isEmpty())
        return photo;
    const PhotoHeader header = readPhotoHeader(data);
    if (!header.isValid())
        return photo;
    const QSize fitted = fittedSize(header.size, deviceArea);
    // An eighth of the photo each way is what both rough decodes give at most.
    const QSize eighth
            = (QSizeF(header.size) / 8).toSize().expandedTo(QSize(1, 1)).boundedTo(fitted);
    QImage rough = decodeProgressiveDc(data, eighth);
    if (rough.isNull())
        rough = decodeScaled(data, eighth);
    if (rough.isNull()) {
        const ExifInfo exif = readExif(data);
        if (exif.thumbnailOffset >= 0) {
            const QByteArray thumbnail = data.mid(exif.thumbnailOffset, exif.thumbnailLength);
            PhotoReader reader(thumbnail);
            // The thumbnail is stored as the photo is; it takes the photo's turn upright.
            rough = uprightImage(reader.readFitted(reader.storedSize()), exif.orientation);
        }
    }
    if (rough.isNull())
        return photo;
    photo.size = header.size;
    photo.image = rough.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return photo;
}
