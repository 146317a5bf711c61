// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/areascale.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int WeightBits = 16;
constexpr quint32 WeightOne = 1u << WeightBits;

// A pixel's four channels in one register, so that the sum across works on all four at once
// (SSE2 or NEON), whatever the compiler's own vectorising does at the build's optimisation.
typedef float Channels __attribute__((vector_size(16)));
typedef qint32 Whole __attribute__((vector_size(16)));
typedef uchar Bytes __attribute__((vector_size(4)));

} // namespace

std::vector<AreaScale::Taps> AreaScale::tapsAlong(int from, int to, std::vector<quint32> &weights)
{
    // In units of 1 / (from * to) of the side: a source pixel is to units, an output pixel from.
    std::vector<Taps> taps(static_cast<size_t>(qMax(0, to)));
    for (int i = 0; i < to; ++i) {
        const qint64 begin = qint64(i) * from, end = qint64(i + 1) * from;
        Taps &tap = taps[size_t(i)];
        tap.first = int(begin / to);
        tap.count = int((end + to - 1) / to) - tap.first;
        tap.weights = int(weights.size());
        quint32 sum = 0;
        for (int k = 0; k < tap.count; ++k) {
            const qint64 r = tap.first + k;
            const qint64 covered = std::min((r + 1) * to, end) - std::max(r * to, begin);
            const quint32 weight = quint32((covered * WeightOne + from / 2) / from);
            weights.push_back(weight);
            sum += weight;
        }
        // Rounding may leave the sum a little off one; the largest weight takes the difference,
        // so that a flat area stays exactly as it was.
        const auto own = weights.begin() + tap.weights;
        const auto largest = std::max_element(own, weights.end());
        *largest = quint32(qint64(*largest) + qint64(WeightOne) - qint64(sum));
    }
    return taps;
}

AreaScale::AreaScale(const QSize &from, const QSize &to)
    : source(from)
    , output(to)
{
    Q_ASSERT(!from.isEmpty() && !to.isEmpty() && to.width() <= from.width()
             && to.height() <= from.height());
    columns = tapsAlong(from.width(), to.width(), weights);
    rows = tapsAlong(from.height(), to.height(), weights);
}

std::pair<int, int> AreaScale::rowsWithin(int sourceFirst, int sourceEnd) const
{
    // Both the first source row and the last of an output row grow with the row.
    const auto begin = std::partition_point(rows.begin(), rows.end(), [sourceFirst](const Taps &t) {
        return t.first < sourceFirst;
    });
    const auto end = std::partition_point(begin, rows.end(), [sourceEnd](const Taps &t) {
        return t.first + t.count <= sourceEnd;
    });
    return {int(begin - rows.begin()), int(end - rows.begin())};
}

void AreaScale::scaleRows(const uchar *sourceBits, qsizetype sourceStride, uchar *targetBits,
                          qsizetype targetStride, int first, int end) const
{
    const int sourceBytes = source.width() * 4;
    // A source row's worth of channels summed down.
    std::vector<float> summed(static_cast<size_t>(sourceBytes));
    float *sums = summed.data();
    const float unit = 1.0f / float(WeightOne);
    const Channels most = {255.f, 255.f, 255.f, 255.f};
    for (int y = qMax(0, first); y < qMin(end, output.height()); ++y) {
        const Taps &down = rows[size_t(y)];
        const quint32 *w = weights.data() + down.weights;
        const uchar *line = sourceBits + qsizetype(down.first) * sourceStride;
        const float w0 = float(w[0]) * unit;
        for (int i = 0; i < sourceBytes; ++i)
            sums[i] = float(line[i]) * w0;
        for (int k = 1; k < down.count; ++k) {
            line += sourceStride;
            const float weight = float(w[k]) * unit;
            for (int i = 0; i < sourceBytes; ++i)
                sums[i] += float(line[i]) * weight;
        }
        uchar *out = targetBits + qsizetype(y) * targetStride;
        for (const Taps &across : columns) {
            const quint32 *cw = weights.data() + across.weights;
            const float *p = sums + qsizetype(across.first) * 4;
            Channels sum = {0.5f, 0.5f, 0.5f, 0.5f};
            for (int k = 0; k < across.count; ++k, p += 4) {
                Channels pixel;
                std::memcpy(&pixel, p, sizeof pixel);
                sum += pixel * (float(cw[k]) * unit);
            }
            // Weights that add up to a hair over one must not wrap a white to black.
            sum = sum < most ? sum : most;
            const Bytes bytes = __builtin_convertvector(__builtin_convertvector(sum, Whole), Bytes);
            std::memcpy(out, &bytes, sizeof bytes);
            out += 4;
        }
    }
}

QImage areaScaled(const QImage &image, const QSize &size)
{
    if (image.isNull() || size.isEmpty() || image.depth() != 32 || size.width() > image.width()
        || size.height() > image.height())
        return {};
    QImage scaled(size, image.format());
    if (scaled.isNull())
        return {};
    const AreaScale scale(image.size(), size);
    scale.scaleRows(image.constBits(), image.bytesPerLine(), scaled.bits(), scaled.bytesPerLine(),
                    0, size.height());
    return scaled;
}
