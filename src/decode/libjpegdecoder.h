// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QSize>
#include <QtGlobal>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// What the decodes that drive libjpeg themselves share: an error manager that jumps back rather
// than exiting, and gives up on data that warns on block after block.
struct LibjpegErrors
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int warnings = 0;
};

// Sets errors up to jump back (to errors->jump) and returns its manager, for a compressor's
// struct as well as a decompressor's.
jpeg_error_mgr *jumpingErrors(LibjpegErrors *errors);

// Everything a decode touches between setjmp and a longjmp lives here, outside the frame that
// calls setjmp, so nothing it holds is left indeterminate by the jump. Made on the heap by the
// caller, which then calls setjmp(errors.jump) and, only after that, create().
struct LibjpegDecoder
{
    jpeg_decompress_struct info {};
    LibjpegErrors errors {};
    bool created = false;

    LibjpegDecoder();
    ~LibjpegDecoder();
    LibjpegDecoder(const LibjpegDecoder &) = delete;
    LibjpegDecoder &operator=(const LibjpegDecoder &) = delete;

    // Creates the decompressor over data (which must outlive it), held to the decoder's memory
    // ceiling. Call with errors.jump set.
    void create(const unsigned char *data, qint64 size);
};

// Bytes of the whole-image coefficient buffer a progressive decode allocates for the frame whose
// header info has read.
qint64 coefficientBytes(const jpeg_decompress_struct &info);

// pixels at libjpeg's scale n/8, rounded up as libjpeg puts them out.
inline int ceilScaled(qint64 pixels, int n)
{
    return int((pixels * n + 7) / 8);
}
// The smallest n/8 (n up to 8) at which a stored region of region pixels has as many as output.
int regionScale(const QSize &region, const QSize &output);

// Where a decode of a JPEG in memory puts its pixels: rows [skip, skip + count) of its output at
// n/8, columns [left, left + width), into the rows of an image (its bits and stride) from row on.
// For the parts of one image that several threads decode: each writes only its own rows.
struct JpegRowsInto
{
    int n, skip, count, left, width;
    uchar *bits;
    qsizetype stride;
    int row;
};

// Decodes the JPEG of size bytes at jpeg (one or three components) into out, as 32-bit RGB;
// false when libjpeg refuses it or puts out fewer pixels than out takes. The rows below out's are
// not decoded.
bool decodeJpegRowsInto(const unsigned char *jpeg, qint64 size, const JpegRowsInto &out);
