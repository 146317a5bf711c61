// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/pngchunks.h"

#include <climits>
#include <cstring>

namespace {

// Walks a PNG's chunks by their headers alone and gathers what they declare, without decompressing
// anything or verifying checksums. walkPngChunks fills a PngChunkWalk until it meets IEND, a chunk
// that overruns the data, or too few bytes for another header. pngChunksWithinData reduces that
// result to a yes or no.
constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype SignatureSize = 8;
// A chunk is its length, its type, its data and a checksum.
constexpr qsizetype ChunkHeaderSize = 8;
constexpr qsizetype ChunkFrameSize = 12;
constexpr quint32 HeaderChunkLength = 13;

quint32 bigEndian32(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

} // namespace

PngChunkWalk walkPngChunks(const QByteArray &data)
{
    PngChunkWalk walk;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    walk.isPng = size >= SignatureSize && std::memcmp(bytes, Signature, SignatureSize) == 0;
    if (!walk.isPng)
        return walk;

    for (qsizetype at = SignatureSize; size - at >= ChunkHeaderSize;) {
        const quint32 length = bigEndian32(bytes + at);
        const unsigned char *type = bytes + at + 4;
        // Recorded before the overrun test, so the chunk that ends the walk counts too;
        // pngChunksWithinData relies on that.
        walk.longestChunk = qMax(walk.longestChunk, qint64(length));
        // With 8 to 11 bytes left the right side is negative, so even a chunk of length 0 counts
        // as cut short.
        if (qint64(length) > qint64(size - at - ChunkFrameSize))
            break;
        if (at == SignatureSize && length == HeaderChunkLength
            && std::memcmp(type, "IHDR", 4) == 0) {
            const quint32 width = bigEndian32(bytes + at + 8);
            const quint32 height = bigEndian32(bytes + at + 12);
            // QSize holds ints, and a larger value would come out negative.
            if (width <= INT_MAX && height <= INT_MAX)
                walk.declaredSize = QSize(int(width), int(height));
        }
        if (std::memcmp(type, "IEND", 4) == 0) {
            walk.complete = true;
            break;
        }
        at += ChunkFrameSize + qsizetype(length);
    }
    return walk;
}

bool pngChunksWithinData(const QByteArray &data)
{
    const PngChunkWalk walk = walkPngChunks(data);
    return !walk.isPng || walk.longestChunk <= qint64(data.size());
}
