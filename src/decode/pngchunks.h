// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QSize>

// What a walk over a PNG file's chunks, from the signature to IEND or to the first chunk that runs
// past the data, found: libpng allocates a chunk's declared length before it finds the data short.
struct PngChunkWalk
{
    bool isPng = false; // starts with the PNG signature
    QSize declaredSize; // IHDR's, when it is the first chunk as it must be; invalid otherwise
    qint64 longestChunk = 0; // the longest length a chunk header the walk reached declares
    bool complete = false; // every chunk lies wholly in the data, up to and including IEND
};

PngChunkWalk walkPngChunks(const QByteArray &data);

// The rule for a photo: no chunk declared longer than the whole file, while a file cut short in its
// last chunk passes, to show what arrived (cache entries must be complete). True for data that is
// not PNG, which the other decoders judge.
bool pngChunksWithinData(const QByteArray &data);
