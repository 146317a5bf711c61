// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails/pngwriter.h"

#include <csetjmp>
#include <memory>

#include <png.h>
#include <zlib.h>

namespace {

// Encodes an image as PNG in memory, favouring speed over size. encodeFastPng() converts the
// pixels, then has libpng write them row by row through appendData() into the Encoder's byte
// array. A libpng error jumps back to the setjmp, which returns an empty array. The Encoder is
// owned by a unique_ptr, so each return frees the libpng structs.
void appendData(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
            ->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void flushNothing(png_structp)
{
}

// Everything the encoder touches between setjmp and a longjmp from libpng lives here, outside the
// frame that calls setjmp, so nothing in it is left indeterminate by the jump.
struct Encoder
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    QByteArray out;
    QImage rows;
    QList<png_text> chunks;

    // Also runs when creating either struct failed; libpng accepts a null png or info here.
    ~Encoder() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

} // namespace

QByteArray encodeFastPng(const QImage &image, const QList<QPair<QByteArray, QByteArray>> &text)
{
    if (image.isNull())
        return {};
    auto encoder = std::make_unique<Encoder>();
    const bool alpha = image.hasAlphaChannel();
    // Byte-ordered formats, so the rows are what libpng expects on any machine.
    encoder->rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (encoder->rows.isNull())
        return {};
    encoder->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!encoder->png)
        return {};
    encoder->info = png_create_info_struct(encoder->png);
    if (!encoder->info)
        return {};
    // The chunks borrow the bytes of text without copying, so text must stay unchanged until they
    // are handed to libpng.
    for (const auto &[key, value] : text) {
        png_text chunk {};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char *>(key.constData());
        chunk.text = const_cast<char *>(value.constData());
        chunk.text_length = size_t(value.size());
        encoder->chunks.append(chunk);
    }

    // Must precede the writing calls below, since their errors land here; partial output is
    // discarded with the encoder.
    if (setjmp(png_jmpbuf(encoder->png)))
        return {};
    png_set_write_fn(encoder->png, &encoder->out, appendData, flushNothing);
    png_set_IHDR(encoder->png, encoder->info, png_uint_32(encoder->rows.width()),
                 png_uint_32(encoder->rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!encoder->chunks.isEmpty())
        png_set_text(encoder->png, encoder->info, encoder->chunks.data(),
                     int(encoder->chunks.size()));
    // Sub stores each byte's difference from the same channel of the pixel to its left: 100, 102,
    // 103 becomes 100, 2, 1. Such small, repeating values shorten well under Huffman coding alone,
    // which skips zlib's costly search for matches.
    png_set_filter(encoder->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(encoder->png, 1);
    png_set_compression_strategy(encoder->png, Z_HUFFMAN_ONLY);
    png_write_info(encoder->png, encoder->info);
    // Rows are fetched one at a time because QImage pads them to 4 bytes: 5 RGB pixels take 15
    // bytes but occupy 16.
    for (int y = 0; y < encoder->rows.height(); ++y)
        png_write_row(encoder->png, encoder->rows.constScanLine(y));
    png_write_end(encoder->png, encoder->info);
    return encoder->out;
}
