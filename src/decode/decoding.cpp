// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/decoding.h"

#include "decode/jpegscan.h"
#include "decode/limits.h"
#include "decode/pngcheck.h"

#include <QBuffer>
#include <QImageReader>

QSize fittedSize(const QSize &imageSize, const QSize &bounds)
{
    const QSize fitted = imageSize.scaled(bounds, Qt::KeepAspectRatio);
    // A sliver of an image (1000 x 1 into 100 x 100) would round to no pixels at all and fail to
    // decode; keep at least one pixel of it.
    if (!imageSize.isEmpty() && !bounds.isEmpty())
        return fitted.expandedTo(QSize(1, 1));
    return fitted;
}

void limitDecoderMemory()
{
    if (!qEnvironmentVariableIsSet("JPEGMEM"))
        qputenv("JPEGMEM", Limits::DecoderMemoryLimit);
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

QImage decodeScaled(const QByteArray &data, const QSize &size)
{
    if (data.isEmpty() || jpegScanCount(data) > Limits::MaxScans || !pngChunksWithinData(data))
        return QImage();
    const QByteArray format = photoFormat(data);
    if (format.isEmpty())
        return QImage();

    limitDecoderMemory();
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);

    // The reader reports the size as stored and applies the scaled size before it turns the image
    // upright, so a sideways photo is fitted with its sides swapped and then swapped back.
    const bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize stored = reader.size();
    const QSize shown = fittedSize(sideways ? stored.transposed() : stored, size);
    reader.setScaledSize(sideways ? shown.transposed() : shown);

    return boundedTo(reader.read(), size);
}

qint64 decoderMemoryLimitBytes()
{
    // The same figure libjpeg reads from JPEGMEM: a number of megabytes followed by "M".
    const QByteArray limit(Limits::DecoderMemoryLimit);
    return limit.chopped(1).toLongLong() * 1024 * 1024;
}
