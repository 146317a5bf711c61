// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/progressivedc.h"

#include "decode/decodecounts.h"
#include "decode/decodermemory.h"
#include "decode/exifreader.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/libjpegdecoder.h"
#include "decode/orientation.h"
#include "decode/photoreader.h"

#include <memory>

namespace {

struct Decoder : LibjpegDecoder
{
    QImage image;
};

// Reads the DC scans into decoder->image at 1/8 scale; false when the data does not suit. Called
// with decoder->errors.jump set: any libjpeg error lands back in decodeProgressiveDc.
bool decodeDcScans(Decoder *decoder, const QSize &box)
{
    jpeg_decompress_struct &info = decoder->info;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !info.progressive_mode)
        return false;
    const qint64 longSide = qMax(info.image_width, info.image_height);
    if (longSide < 8 * qint64(qMax(box.width(), box.height())))
        return false;
    if (coefficientBytes(info) > decoderMemoryLimitBytes())
        return false;
    // The first scan's header has been read: a file that does not open with a DC scan has no
    // cheap thumbnail in it.
    if (info.Ss != 0)
        return false;

    info.scale_num = 1;
    info.scale_denom = 8;
    info.buffered_image = TRUE;
    info.do_block_smoothing = FALSE;
    info.do_fancy_upsampling = TRUE;
    info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    if (!jpeg_start_decompress(&info))
        return false;
    DecodeCounts::countWholeDecode();

    // Consume scans while they are DC ones; stop at the header of the first scan that holds AC
    // coefficients, before any of its data is read.
    int lastDcScan = 0;
    for (;;) {
        const int result = jpeg_consume_input(&info);
        if (result == JPEG_SCAN_COMPLETED)
            lastDcScan = info.input_scan_number;
        else if (result == JPEG_REACHED_EOI || result == JPEG_SUSPENDED)
            break;
        else if (result == JPEG_REACHED_SOS && info.Ss != 0)
            break;
    }
    if (lastDcScan == 0)
        return false;
    // A file may send one component's AC scans before another component's DC scan; what has no
    // DC yet would come out flat grey, a wrong picture rather than a rough one.
    for (int c = 0; c < info.num_components; ++c) {
        if (info.coef_bits[c][0] < 0)
            return false;
    }

    decoder->image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (decoder->image.isNull())
        return false;
    if (!jpeg_start_output(&info, lastDcScan))
        return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = decoder->image.scanLine(int(info.output_scanline));
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_output(&info);
    // The rest of the file is not wanted; jpeg_destroy_decompress frees the decoder without it.
    return true;
}

} // namespace

QImage decodeProgressiveDc(const QByteArray &jpeg, const QSize &box)
{
    if (jpeg.isEmpty() || box.isEmpty() || jpegScanCount(jpeg) > Limits::MaxScans)
        return {};

    auto decoder = std::make_unique<Decoder>();
    if (setjmp(decoder->errors.jump))
        return {};
    decoder->create(reinterpret_cast<const unsigned char *>(jpeg.constData()), jpeg.size());
    if (!decodeDcScans(decoder.get(), box))
        return {};

    const int orientation = readExif(jpeg).orientation;
    const QImage upright = uprightImage(decoder->image, orientation);
    const QSize stored(int(decoder->info.image_width), int(decoder->info.image_height));
    const QSize wanted = fittedSize(uprightSize(stored, exifTransformation(orientation)), box);
    return upright.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
