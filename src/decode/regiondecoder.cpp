// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/regiondecoder.h"

#include "decode/decodecounts.h"
#include "decode/decodermemory.h"
#include "decode/exifreader.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/libjpegdecoder.h"
#include "decode/mappedimage.h"
#include "decode/orientation.h"

#include <QImageReader>
#include <QTransform>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct Decoder : LibjpegDecoder
{
    QImage rows; // the region's pixels as stored
    QByteArray scratch; // one row as libjpeg gives it
    int orientation = 1;
};

// Decodes the stored pixels of region's part into decoder->rows; false when the data does not
// suit. Called with decoder->errors.jump set: any libjpeg error lands in the caller.
bool decodeRows(Decoder *decoder, const QByteArray &data, const QRect &region,
                const QSize &outputSize)
{
    jpeg_decompress_struct &info = decoder->info;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    const bool colour = info.num_components == 3
            && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
    const bool grey = info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE;
    if (!colour && !grey)
        return false;
    if (info.progressive_mode && coefficientBytes(info) > decoderMemoryLimitBytes())
        return false;

    const QSize stored(int(info.image_width), int(info.image_height));
    decoder->orientation = readExif(data).orientation;
    const QImageIOHandler::Transformations turn = exifTransformation(decoder->orientation);
    const QSize upright = uprightSize(stored, turn);
    if ((region & QRect(QPoint(0, 0), upright)) != region)
        return false;
    const QRect storedRegion
            = storedToUpright(stored, turn).inverted().mapRect(QRectF(region)).toAlignedRect()
            & QRect(QPoint(0, 0), stored);
    const QSize storedOutput = uprightSize(outputSize, turn);

    info.scale_num = JDIMENSION(regionScale(storedRegion.size(), storedOutput));
    info.scale_denom = 8;
    info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    if (!jpeg_start_decompress(&info))
        return false;

    // The region at the decode's scale, within its output.
    const double scale = double(info.output_width) / stored.width();
    const double scaleY = double(info.output_height) / stored.height();
    const int left = int(std::floor(storedRegion.left() * scale));
    const int top = int(std::floor(storedRegion.top() * scaleY));
    const int right
            = qMin(int(info.output_width), int(std::ceil((storedRegion.right() + 1) * scale)));
    const int bottom
            = qMin(int(info.output_height), int(std::ceil((storedRegion.bottom() + 1) * scaleY)));
    if (right <= left || bottom <= top)
        return false;

    // Upsampled chroma takes its neighbours' samples at the edges of what is decoded: a margin of
    // two block rows and columns (at the output's scale) keeps the region's own pixels exact.
    const int margin = 2 * int(info.max_h_samp_factor) * info.min_DCT_scaled_size;
    const int first = qMax(0, top - margin);
    const int last = qMin(int(info.output_height), bottom + margin);
    // libjpeg widens the crop to whole block columns; the region's own columns start inside it.
    JDIMENSION cropLeft = JDIMENSION(qMax(0, left - margin));
    JDIMENSION cropWidth = JDIMENSION(qMin(int(info.output_width), right + margin)) - cropLeft;
    jpeg_crop_scanline(&info, &cropLeft, &cropWidth);
    if (jpeg_skip_scanlines(&info, JDIMENSION(first)) != JDIMENSION(first))
        return false;
    // Each row through one scratch row, its region's part into the image: the region's pixels
    // are held once, not the margins and then a copy.
    decoder->rows = imageWithOwnMapping(QSize(right - left, bottom - top), QImage::Format_RGB32);
    decoder->scratch.resize(qsizetype(info.output_width) * 4);
    if (decoder->rows.isNull() || decoder->scratch.size() != qsizetype(info.output_width) * 4)
        return false;
    const int skip = left - int(cropLeft);
    while (int(info.output_scanline) < last) {
        const int y = int(info.output_scanline);
        JSAMPROW row = reinterpret_cast<JSAMPROW>(decoder->scratch.data());
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
        if (y >= top && y < bottom)
            std::memcpy(decoder->rows.scanLine(y - top), row + skip * 4, size_t(right - left) * 4);
    }
    DecodeCounts::countRegionPixels(quint64(info.output_width) * quint64(last - first));
    // The rows below the region are not wanted; jpeg_destroy_decompress frees them unread.
    return true;
}

} // namespace

QImage decodeJpegRegion(const QByteArray &data, const QRect &region, const QSize &outputSize)
{
    if (data.isEmpty() || region.isEmpty() || outputSize.isEmpty()
        || jpegScanCount(data) > Limits::MaxScans)
        return {};
    if (qint64(outputSize.width()) * outputSize.height() * 4
        > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return {};
    const QSize frame = jpegFrameSize(data);
    if (!frame.isValid() || !jpegDataCanHold(data, frame))
        return {};

    auto decoder = std::make_unique<Decoder>();
    if (setjmp(decoder->errors.jump))
        return {};
    decoder->create(reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    if (!decodeRows(decoder.get(), data, region, outputSize))
        return {};
    const QImage upright = uprightImage(decoder->rows, decoder->orientation);
    if (upright.size() == outputSize)
        return upright;
    return upright.scaled(outputSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
