// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/libjpegdecoder.h"

#include "decode/decodermemory.h"

#include <QByteArray>

#include <cstring>
#include <memory>

namespace {

// Damaged data makes libjpeg warn once per bad block; past this many the file is not worth
// decoding here, and the ordinary decode may judge it.
constexpr int MaxWarnings = 100;

// libjpeg expects error_exit never to return. The cast back from info->err holds because base is
// the first member of LibjpegErrors, so both share one address.
[[noreturn]] void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<LibjpegErrors *>(info->err)->jump, 1);
}

void emitMessage(j_common_ptr info, int level)
{
    auto *errors = reinterpret_cast<LibjpegErrors *>(info->err);
    // libjpeg passes a negative level for damaged data and zero or more for trace messages, which
    // are ignored here. The 101st warning jumps out.
    if (level < 0 && ++errors->warnings > MaxWarnings)
        std::longjmp(errors->jump, 1);
}

void outputMessage(j_common_ptr)
{
}

} // namespace

jpeg_error_mgr *jumpingErrors(LibjpegErrors *errors)
{
    // jpeg_std_error fills in the whole table, so the three handlers must be put in after it.
    jpeg_error_mgr *base = jpeg_std_error(&errors->base);
    base->error_exit = errorExit;
    base->emit_message = emitMessage;
    base->output_message = outputMessage;
    return base;
}

LibjpegDecoder::LibjpegDecoder()
{
    info.err = jumpingErrors(&errors);
}

LibjpegDecoder::~LibjpegDecoder()
{
    if (created)
        jpeg_destroy_decompress(&info);
}

void LibjpegDecoder::create(const unsigned char *data, qint64 size)
{
    jpeg_create_decompress(&info);
    // Set only once creation has returned, so after a jump out of it the destructor leaves info
    // alone. info.mem exists only from here on, hence the ceiling comes next.
    created = true;
    info.mem->max_memory_to_use = long(decoderMemoryLimitBytes());
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
}

qint64 coefficientBytes(const jpeg_decompress_struct &info)
{
    qint64 total = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        const qint64 h = qMax(1, component.h_samp_factor), v = qMax(1, component.v_samp_factor);
        // Block counts are rounded up to whole multiples of the sampling factor: 125 blocks across
        // at a factor of 2 take 126.
        const qint64 columns = (qint64(component.width_in_blocks) + h - 1) / h * h;
        const qint64 rows = (qint64(component.height_in_blocks) + v - 1) / v * v;
        total += columns * rows * qint64(sizeof(JBLOCK));
    }
    return total;
}

int regionScale(const QSize &region, const QSize &output)
{
    int n = 1;
    // Both sides must suffice. For a 4000 x 3000 region put out at 1000 x 750, n = 1 fails (4000 <
    // 8000) and n = 2 passes (8000 and 6000). An output larger than the region stops at 8, full
    // size.
    while (n < 8
           && (qint64(region.width()) * n < qint64(output.width()) * 8
               || qint64(region.height()) * n < qint64(output.height()) * 8))
        ++n;
    return n;
}

namespace {

struct RowDecoder : LibjpegDecoder
{
    QByteArray scratch; // one row as libjpeg gives it
};

// Called with decoder->errors.jump set.
bool decodeRows(RowDecoder *decoder, const JpegRowsInto &out)
{
    jpeg_decompress_struct &info = decoder->info;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (info.num_components != 1 && info.num_components != 3)
        return false;
    // These go between jpeg_read_header, which resets them to defaults, and jpeg_start_decompress,
    // which works out the output size from them.
    info.scale_num = JDIMENSION(out.n);
    info.scale_denom = 8;
    // Either order makes each pixel, read as a native 32-bit word, 0xAARRGGBB, as QRgb has it.
    info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    if (!jpeg_start_decompress(&info) || int(info.output_width) < out.left + out.width
        || int(info.output_height) < out.skip + out.count)
        return false;
    decoder->scratch.resize(qsizetype(info.output_width) * 4);
    if (decoder->scratch.size() != qsizetype(info.output_width) * 4)
        return false;
    // Rows come out strictly in order, so those above skip are decoded and dropped. With skip 10
    // and row 100, output row 12 lands in image row 102.
    while (int(info.output_scanline) < out.skip + out.count) {
        const int y = int(info.output_scanline);
        JSAMPROW row = reinterpret_cast<JSAMPROW>(decoder->scratch.data());
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
        if (y >= out.skip)
            std::memcpy(out.bits + (out.row + y - out.skip) * out.stride, row + out.left * 4,
                        size_t(out.width) * 4);
    }
    return true;
}

} // namespace

bool decodeJpegRowsInto(const unsigned char *jpeg, qint64 size, const JpegRowsInto &out)
{
    auto decoder = std::make_unique<RowDecoder>();
    // Errors and excess warnings in create() or decodeRows() come back here; the decoder is then
    // freed as on a normal return.
    if (setjmp(decoder->errors.jump))
        return false;
    decoder->create(jpeg, size);
    return decodeRows(decoder.get(), out);
}
