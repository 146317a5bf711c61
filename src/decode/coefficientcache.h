// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/stillwanted.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <condition_variable>
#include <memory>
#include <mutex>

// A progressive photo's DCT coefficients, kept after its scans were read once, so that each later
// region of it (a zoomed view panned or zoomed again) costs only that region: its blocks are
// copied into small baseline JPEGs of their own and those are decoded.
// Every scan of a progressive photo adds to every block, so without them each region would read
// the whole file again. They take about 3 bytes a pixel (324 MB for 108 MP at 4:2:0), within the
// decoder's memory ceiling; one photo's at a time. A region's blocks go out in bands of block rows,
// each a JPEG of its own decoded on a thread of the pool free for it (parallelbands.h), with one
// block row more at each edge so the upsampled chroma there is the whole decode's. For worker
// threads: regions may be decoded at once; a call for other bytes waits for a read under way.
class CoefficientCache
{
public:
    CoefficientCache();
    ~CoefficientCache();
    CoefficientCache(const CoefficientCache &) = delete;
    CoefficientCache &operator=(const CoefficientCache &) = delete;

    // Region of the upright photo in data, scaled to outputSize, from the coefficients kept of the
    // same data (the same bytes, shared), read first if others or none are kept. Null when data is
    // no progressive JPEG of one or three components, holds too many scans or too little data for
    // its frame, the region lies outside it, or libjpeg refuses it: decode it another way then.
    // wanted, if given, is asked before each band: once it says no, the bands not begun are left
    // undone and the result is null.
    QImage decodeRegion(const QByteArray &data, const QRect &region, const QSize &outputSize,
                        const StillWanted &wanted = {});

    // Whether coefficients are kept (for tests and benchmarks).
    bool holds() const;
    // How many photos' coefficients the process keeps, in all caches (for tests).
    static int photosHeld();

    // The decompressor that holds them, and the bytes it read.
    struct Held;

private:
    // Every scan of data read into coefficients; null when the data does not suit.
    static std::shared_ptr<Held> readHeld(const QByteArray &data);

    // Guards held and reading only: no decode runs under it; a read is waited for on readEnded.
    mutable std::mutex lock;
    std::condition_variable readEnded;
    bool reading = false;
    std::shared_ptr<Held> held;
};
