// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/decoding.h"

#include "decode/jpegscan.h"
#include "decode/limits.h"
#include "decode/orientation.h"
#include "decode/pngchunks.h"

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
