// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/progressivefitted.h"

#include "decode/decodecounts.h"
#include "decode/decodermemory.h"
#include "decode/exifreader.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/libjpegdecoder.h"
#include "decode/orientation.h"
#include "decode/restartfitted.h"

#include <QElapsedTimer>

#include <memory>

namespace {

struct Decoder : LibjpegDecoder
{
    QImage image;
    int orientation = 1;
    QSize full; // upright
    QSize shown; // upright, fitted into the box
};

// The zigzag order of a block's coefficients (the order of the scans' spectral selection), as
// row * 8 + column.
constexpr int NaturalOrder[64]
        = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
           41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
           30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Whether libjpeg's reduced inverse DCT of size (pixels a block) reads the coefficient of that
// row or column: 1 × 1 only the DC, 2 × 2 rows and columns 0, 1, 3, 5 and 7; any other size, to
// be safe, all of them.
bool idctReads(int size, int rowOrColumn)
{
    if (size == 1)
        return rowOrColumn == 0;
    if (size == 2)
        return rowOrColumn != 2 && rowOrColumn != 4 && rowOrColumn != 6;
    return true;
}

// Whether every coefficient the output stage reads at this scale is whole in every component, so
// the scans still to come cannot change the picture. At 1/8 of a 4:2:0 photo the luma's blocks
// give a pixel each (their DC) and the chroma's four, from their first AC coefficients as well.
bool outputIsFinal(const jpeg_decompress_struct &info)
{
    for (int c = 0; c < info.num_components; ++c) {
        const int size = info.comp_info[c].DCT_scaled_size;
        for (int k = 0; k < 64; ++k) {
            const int natural = NaturalOrder[k];
            if (idctReads(size, natural / 8) && idctReads(size, natural % 8)
                && info.coef_bits[c][k] != 0)
                return false;
        }
    }
    return true;
}

// Whether every component has its DC coefficients, roughly (any of their bits) or whole.
bool hasDc(const jpeg_decompress_struct &info, bool whole)
{
    for (int c = 0; c < info.num_components; ++c) {
        const int bits = info.coef_bits[c][0];
        if (bits < 0 || (whole && bits != 0))
            return false;
    }
    return true;
}

// One output pass over what the scans up to scan have given, into decoder->image.
void outputPass(Decoder *decoder, int scan)
{
    jpeg_decompress_struct &info = decoder->info;
    jpeg_start_output(&info, scan);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[4];
        const int count = int(qMin<JDIMENSION>(4, info.output_height - info.output_scanline));
        for (int i = 0; i < count; ++i)
            rows[i] = decoder->image.scanLine(int(info.output_scanline) + i);
        if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0)
            break;
    }
    jpeg_finish_output(&info);
}

// The whole decode, into decoder->image at libjpeg's scale; false when the data does not suit or
// wanted said no. Called with decoder->errors.jump set: any libjpeg error lands in the caller.
bool decodeScans(Decoder *decoder, const QByteArray &data, const QSize &box,
                 const EarlyPicture &early, const StillWanted &wanted)
{
    jpeg_decompress_struct &info = decoder->info;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !info.progressive_mode)
        return false;
    const bool colour = info.num_components == 3
            && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
    const bool grey = info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE;
    if (!colour && !grey)
        return false;
    if (coefficientBytes(info) > decoderMemoryLimitBytes())
        return false;

    const QSize stored(int(info.image_width), int(info.image_height));
    decoder->orientation = readExif(data).orientation;
    const QImageIOHandler::Transformations turn = exifTransformation(decoder->orientation);
    decoder->full = uprightSize(stored, turn);
    decoder->shown = fittedSize(decoder->full, box);
    const QSize target = uprightSize(decoder->shown, turn);

    // The smallest of libjpeg's n/8 scales that still covers the fitted size, as Qt's reader
    // takes; an enlarged photo is decoded at full size and scaled up after.
    info.scale_denom = 8;
    for (unsigned n = 1; n <= 8; ++n) {
        info.scale_num = n;
        jpeg_calc_output_dimensions(&info);
        if (int(info.output_width) >= target.width() && int(info.output_height) >= target.height())
            break;
    }
    // At 1/8 the output reads few coefficients, and once they are whole the decode ends: its
    // picture must then be the exact one, which smoothing (a guess at the coefficients still to
    // come) would spoil. Above it, the guess makes the earlier pictures smoother, and the finished
    // one has no coefficient left to guess.
    const bool endsEarly = info.scale_num == 1;
    info.do_block_smoothing = endsEarly ? FALSE : TRUE;
    info.buffered_image = TRUE;
    info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    if (!jpeg_start_decompress(&info))
        return false;
    DecodeCounts::countWholeDecode();
    decoder->image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (decoder->image.isNull())
        return false;

    QElapsedTimer sinceEarly;
    int earlyPictures = 0;
    for (;;) {
        const int result = jpeg_consume_input(&info);
        if (result == JPEG_REACHED_EOI || result == JPEG_SUSPENDED)
            break;
        if (result != JPEG_SCAN_COMPLETED)
            continue;
        if (wanted && !wanted())
            return false;
        if (endsEarly && outputIsFinal(info)) {
            // What the output reads is whole now: the rest of the file changes no pixel.
            outputPass(decoder, info.input_scan_number);
            return true;
        }
        const bool due = earlyPictures == 0
                ? hasDc(info, false)
                : sinceEarly.elapsed() >= ProgressiveFitted::EarlyIntervalMs;
        if (early && due && earlyPictures < ProgressiveFitted::MaxEarlyPictures) {
            outputPass(decoder, info.input_scan_number);
            early(uprightImage(decoder->image, decoder->orientation));
            ++earlyPictures;
            sinceEarly.start();
        }
    }
    // A progressive file may leave a component's DC out altogether: flat grey is no photo.
    if (!hasDc(info, false))
        return false;
    outputPass(decoder, info.input_scan_number);
    return true;
}

QImage decodeWithSizes(const QByteArray &data, const QSize &box, const EarlyPicture &early,
                       const StillWanted &wanted, QSize *full)
{
    if (data.isEmpty() || box.isEmpty() || jpegScanCount(data) > Limits::MaxScans)
        return {};
    const QSize frame = jpegFrameSize(data);
    if (!frame.isValid() || !jpegDataCanHold(data, frame))
        return {};

    auto decoder = std::make_unique<Decoder>();
    if (setjmp(decoder->errors.jump))
        return {};
    decoder->create(reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    if (!decodeScans(decoder.get(), data, box, early, wanted))
        return {};
    const QImage upright = uprightImage(decoder->image, decoder->orientation);
    if (full)
        *full = decoder->full;
    if (upright.size() == decoder->shown)
        return upright;
    return upright.scaled(decoder->shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage decodeProgressiveFitted(const QByteArray &data, const QSize &box, const EarlyPicture &early,
                               const StillWanted &wanted)
{
    return decodeWithSizes(data, box, early, wanted, nullptr);
}

FittedPhoto decodeFittedOnce(const QByteArray &data, const QSize &deviceArea,
                             const EarlyPicture &early, const StillWanted &wanted)
{
    FittedPhoto photo;
    photo.image = decodeWithSizes(data, deviceArea, early, wanted, &photo.size);
    if (!photo.image.isNull()) {
        photo.data = data;
        return photo;
    }
    if (wanted && !wanted())
        return {};
    photo.image = decodeRestartBandsFitted(data, deviceArea, &photo.size);
    if (!photo.image.isNull()) {
        photo.data = data;
        return photo;
    }
    return decodeFittedOrRough(data, deviceArea);
}
