// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <utility>
#include <vector>

// A shrink of a 32-bit image (RGB32 and its kin: four 8-bit channels, each averaged on its own)
// by area averaging: each output pixel is the mean of the source pixels under it, each weighed
// by how much of it lies under, as Qt's smooth scaling does when it shrinks. Any output row can be
// made on its own, on any thread, from the source rows under it alone, so a decode in bands
// shrinks each band's rows on the band's thread while they are still in the cache. Qt 6.4's
// smooth scaling, called from a worker, hands its pieces to Qt's pool and waits, and that pool's
// one thread then does the whole shrink alone.
class AreaScale
{
public:
    // from and to not empty, to no wider and no taller than from.
    AreaScale(const QSize &from, const QSize &to);

    // The output rows [first, second) whose source rows all lie in [sourceFirst, sourceEnd).
    std::pair<int, int> rowsWithin(int sourceFirst, int sourceEnd) const;
    // Output rows [first, end) into target's rows of the same numbers; source has from()'s size,
    // target to()'s, both four bytes a pixel.
    void scaleRows(const uchar *sourceBits, qsizetype sourceStride, uchar *targetBits,
                   qsizetype targetStride, int first, int end) const;

private:
    // The source pixels under one output pixel along one side, and where their weights begin.
    struct Taps
    {
        int first = 0;
        int count = 0;
        int weights = 0;
    };
    static std::vector<Taps> tapsAlong(int from, int to, std::vector<quint32> &weights);

    QSize source, output;
    std::vector<Taps> columns, rows;
    // Each output pixel's weights along one side, in 16-bit fixed point, adding up to one.
    std::vector<quint32> weights;
};

// image (four bytes a pixel) shrunk to size by area averaging, in one go; null if either is empty
// or size is not within image's.
QImage areaScaled(const QImage &image, const QSize &size);
