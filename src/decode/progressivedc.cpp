// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/progressivedc.h"

#include "decode/decodermemory.h"
#include "decode/photoreader.h"
#include "decode/exifreader.h"
#include "decode/jpegscan.h"
#include "decode/inputlimits.h"
#include "decode/orientation.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace {

// Damaged data makes libjpeg warn once per bad block; past this many the file is not worth a
// thumbnail of its own and the ordinary decode may judge it.
constexpr int MaxWarnings = 100;

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int warnings = 0;
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

void emitMessage(j_common_ptr info, int level)
{
    auto *error = reinterpret_cast<ErrorManager *>(info->err);
    if (level < 0 && ++error->warnings > MaxWarnings)
        std::longjmp(error->jump, 1);
}

void outputMessage(j_common_ptr)
{
}

// Everything the decode touches between setjmp and a longjmp lives here, outside the frame that
// calls setjmp, so nothing it holds is left indeterminate by the jump.
struct Decoder
{
    jpeg_decompress_struct info {};
    ErrorManager error {};
    QImage image;
    bool created = false;

    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

// Bytes of the whole-image coefficient buffer a progressive decode allocates for the frame.
qint64 coefficientBytes(const jpeg_decompress_struct &info)
{
    qint64 total = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        const qint64 h = qMax(1, component.h_samp_factor), v = qMax(1, component.v_samp_factor);
        const qint64 columns = (qint64(component.width_in_blocks) + h - 1) / h * h;
        const qint64 rows = (qint64(component.height_in_blocks) + v - 1) / v * v;
        total += columns * rows * qint64(sizeof(JBLOCK));
    }
    return total;
}

// Reads the DC scans into decoder->image at 1/8 scale; false when the data does not suit. Called
// with decoder->error.jump set: any libjpeg error lands back in decodeProgressiveDc.
bool decodeDcScans(Decoder *decoder, const QByteArray &jpeg, const QSize &box)
{
    jpeg_decompress_struct &info = decoder->info;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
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
    decoder->info.err = jpeg_std_error(&decoder->error.base);
    decoder->error.base.error_exit = errorExit;
    decoder->error.base.emit_message = emitMessage;
    decoder->error.base.output_message = outputMessage;
    if (setjmp(decoder->error.jump))
        return {};
    jpeg_create_decompress(&decoder->info);
    decoder->created = true;
    decoder->info.mem->max_memory_to_use = long(decoderMemoryLimitBytes());
    if (!decodeDcScans(decoder.get(), jpeg, box))
        return {};

    const int orientation = readExif(jpeg).orientation;
    const QImage upright = uprightImage(decoder->image, orientation);
    const QSize stored(int(decoder->info.image_width), int(decoder->info.image_height));
    const QSize wanted = fittedSize(uprightSize(stored, exifTransformation(orientation)), box);
    return upright.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
