// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QSize>

// What the one walk over a PNG file's chunks found. libpng allocates a chunk's declared length
// before it finds the data ends short, so a few hundred bytes declaring a 2 GB chunk would cost
// 2 GB; the walk tells what a file declares before libpng sees it. It follows the chunks from the
// signature to IEND, and stops at the first chunk that runs past the end of the data (the file was
// cut short, or declares a length it does not hold).
struct PngChunkWalk
{
    bool isPng = false; // starts with the PNG signature
    QSize declaredSize; // IHDR's, when it is the first chunk as it must be; invalid otherwise
    qint64 longestChunk = 0; // the longest length a chunk header the walk reached declares
    bool complete = false; // every chunk lies wholly in the data, up to and including IEND
};

PngChunkWalk walkPngChunks(const QByteArray &data);

// The rule for a photo: no chunk declared longer than the whole file, so nothing libpng allocates
// for one is larger than the file. A file cut short in its last chunk passes, to show what
// arrived. True for data that is not PNG, which the other decoders judge. (The thumbnail cache
// asks for more of its entries: complete, see thumbnailcache.cpp.)
bool pngChunksWithinData(const QByteArray &data);
