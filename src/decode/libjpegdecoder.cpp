// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/libjpegdecoder.h"

#include "decode/decodermemory.h"

namespace {

// Damaged data makes libjpeg warn once per bad block; past this many the file is not worth
// decoding here, and the ordinary decode may judge it.
constexpr int MaxWarnings = 100;

[[noreturn]] void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<LibjpegErrors *>(info->err)->jump, 1);
}

void emitMessage(j_common_ptr info, int level)
{
    auto *errors = reinterpret_cast<LibjpegErrors *>(info->err);
    if (level < 0 && ++errors->warnings > MaxWarnings)
        std::longjmp(errors->jump, 1);
}

void outputMessage(j_common_ptr)
{
}

} // namespace

jpeg_error_mgr *jumpingErrors(LibjpegErrors *errors)
{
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
        const qint64 columns = (qint64(component.width_in_blocks) + h - 1) / h * h;
        const qint64 rows = (qint64(component.height_in_blocks) + v - 1) / v * v;
        total += columns * rows * qint64(sizeof(JBLOCK));
    }
    return total;
}
