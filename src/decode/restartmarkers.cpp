// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/restartmarkers.h"

#include "decode/jpegscan.h"

#include <cstring>
#include <numeric>

namespace {

// Cuts a JPEG scan at its restart markers so that runs of MCU rows can be decoded as JPEGs of
// their own. readRestartLayout reads the headers, works out after how many MCU rows a restart
// interval ends exactly at a row's end, and walks the scan to record the byte range of each such
// group. bandJpeg then joins the headers, with the height rewritten, to the bytes of a run of
// groups. A layout holds offsets, not bytes, so bandJpeg must get the same data the layout was
// read from.
constexpr quint8 Baseline = 0xc0, ExtendedHuffman = 0xc1;
constexpr quint8 DefineRestartInterval = 0xdd;
constexpr quint8 EndOfImage = 0xd9;
constexpr quint8 FirstRestart = 0xd0, LastRestart = 0xd7;

int byteAt(const QByteArray &data, qsizetype at)
{
    // Through uchar, as a plain char may be signed and 0xff would come out as -1.
    return uchar(data.at(at));
}

int wordAt(const QByteArray &data, qsizetype at)
{
    return byteAt(data, at) << 8 | byteAt(data, at + 1);
}

// The offset of the next marker's 0xff at or after at within [at, end) of bytes, passing stuffed
// zero bytes and fill bytes; end when there is none.
qsizetype nextMarker(const char *bytes, qsizetype at, qsizetype end)
{
    while (at < end) {
        const void *found = std::memchr(bytes + at, 0xff, size_t(end - at));
        if (!found)
            return end;
        at = static_cast<const char *>(found) - bytes;
        // Fill bytes: a run of 0xff stands before the marker's code.
        while (at + 1 < end && uchar(bytes[at + 1]) == 0xff)
            ++at;
        // A 0xff in the last byte has no code after it, so it counts as no marker.
        if (at + 1 >= end)
            return end;
        if (uchar(bytes[at + 1]) != 0x00)
            return at;
        at += 2;
    }
    return end;
}

} // namespace

RestartLayout readRestartLayout(const QByteArray &data)
{
    RestartLayout layout;
    JpegSegmentWalk walk(data, JpegSegmentWalk::Rule::Headers);
    JpegSegment segment;
    int interval = 0, components = 0, frames = 0;
    int hMax = 1, vMax = 1;
    bool scan = false;
    while (!scan && walk.next(&segment)) {
        const qsizetype at = segment.payload;
        const qsizetype size = segment.payloadSize;
        if (JpegMarker::isStartOfFrame(segment.marker)) {
            ++frames;
            if ((segment.marker != Baseline && segment.marker != ExtendedHuffman) || size < 6
                || byteAt(data, at) != 8)
                return {};
            // Kept as an offset because bandJpeg writes each band's own height over these two
            // bytes.
            layout.frameHeight = at + 1;
            layout.height = wordAt(data, at + 1);
            layout.width = wordAt(data, at + 3);
            components = byteAt(data, at + 5);
            if ((components != 1 && components != 3) || size < 6 + 3 * components)
                return {};
            for (int c = 0; c < components; ++c) {
                const int sampling = byteAt(data, at + 7 + 3 * c);
                // Horizontal factor in the high four bits, vertical in the low: 0x21 gives 2 and
                // 1.
                const int h = sampling >> 4, v = sampling & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return {};
                hMax = qMax(hMax, h);
                vMax = qMax(vMax, v);
            }
        } else if (segment.marker == DefineRestartInterval) {
            if (size < 2)
                return {};
            interval = wordAt(data, at);
        } else if (segment.marker == JpegMarker::StartOfScan) {
            // One scan of every component, all of each block's coefficients.
            if (size < 1 || byteAt(data, at) != components || size < 4 + 2 * components)
                return {};
            const qsizetype spectral = at + 1 + 2 * components;
            if (byteAt(data, spectral) != 0 || byteAt(data, spectral + 1) != 63
                || byteAt(data, spectral + 2) != 0)
                return {};
            layout.scanStart = at + size;
            scan = true;
        }
    }
    // An interval of 0 means no restart markers, and would leave no intervals to divide by below.
    if (!scan || frames != 1 || interval <= 0 || layout.width <= 0 || layout.height <= 0)
        return {};

    // One component's MCU is one block, whatever its sampling; three interleaved ones' span the
    // largest sampling factors' blocks.
    const int mcuWidth = components == 1 ? 8 : 8 * hMax;
    layout.mcuHeight = components == 1 ? 8 : 8 * vMax;
    const qint64 across = (layout.width + mcuWidth - 1) / mcuWidth;
    layout.mcuRows = (layout.height + layout.mcuHeight - 1) / layout.mcuHeight;
    // The fewest rows whose MCUs fill whole intervals: with 6 MCUs across and an interval of 4,
    // the divisor is 2, so a group is 2 rows, 12 MCUs, 3 intervals.
    layout.rowsPerGroup = int(interval / std::gcd(qint64(interval), across));
    if (layout.rowsPerGroup >= layout.mcuRows)
        return {};
    layout.intervalsPerGroup = int(layout.rowsPerGroup * across / interval);
    // Rounded up, as the last interval may be short: 5 rows of 6 MCUs at an interval of 4 make 8
    // intervals, so 7 markers.
    const qint64 intervals = (across * layout.mcuRows + interval - 1) / interval;
    const int groups = (layout.mcuRows + layout.rowsPerGroup - 1) / layout.rowsPerGroup;

    // Each marker in its turn, RST0 to RST7 and round again, as many as there are intervals less
    // one, then the end of the image.
    const char *bytes = data.constData();
    const qsizetype end = data.size();
    layout.groupBegin.reserve(size_t(groups));
    layout.groupEnd.reserve(size_t(groups));
    layout.groupBegin.push_back(layout.scanStart);
    qint64 markers = 0;
    qsizetype at = layout.scanStart;
    for (;;) {
        at = nextMarker(bytes, at, end);
        if (at + 1 >= end)
            return {};
        const int code = uchar(bytes[at + 1]);
        if (code == EndOfImage) {
            if (markers != intervals - 1)
                return {};
            layout.groupEnd.push_back(at);
            break;
        }
        // Any other marker inside the scan is refused too, so bandJpeg meets only restart markers
        // when it renumbers.
        if (code < FirstRestart || code > LastRestart || code - FirstRestart != markers % 8
            || markers + 1 >= intervals)
            return {};
        ++markers;
        // The marker between two groups belongs to neither; those inside a group stay in its
        // bytes.
        if (markers % layout.intervalsPerGroup == 0) {
            layout.groupEnd.push_back(at);
            layout.groupBegin.push_back(at + 2);
        }
        at += 2;
    }
    if (layout.groups() != groups)
        return {};
    return layout;
}

// Takes groups first up to but not including last; an empty or outlying range gives an empty
// array.
QByteArray bandJpeg(const QByteArray &data, const RestartLayout &layout, int first, int last)
{
    if (first < 0 || last > layout.groups() || first >= last)
        return {};
    const qsizetype begin = layout.groupBegin[size_t(first)];
    const qsizetype end = layout.groupEnd[size_t(last - 1)];
    QByteArray band;
    band.reserve(layout.scanStart + (end - begin) + 2);
    band.append(data.constData(), layout.scanStart);
    const int top = first * layout.rowsPerGroup * layout.mcuHeight;
    // The photo's last group may be shorter: at height 75 with groups of 32 rows, the third starts
    // at 64 and has 11.
    const int height
            = qMin(layout.height - top, (last - first) * layout.rowsPerGroup * layout.mcuHeight);
    band[layout.frameHeight] = char(height >> 8);
    band[layout.frameHeight + 1] = char(height & 0xff);
    // Renumbering starts here, past the headers, whose own markers must stay as they are.
    const qsizetype scan = band.size();
    band.append(data.constData() + begin, end - begin);
    // The decoder expects RST0 first: the band's markers are renumbered by as many as came before.
    const int shift = int((qint64(first) * layout.intervalsPerGroup) % 8);
    if (shift != 0) {
        char *bytes = band.data();
        for (qsizetype at = nextMarker(bytes, scan, band.size()); at + 1 < band.size();
             at = nextMarker(bytes, at + 2, band.size())) {
            const int code = uchar(bytes[at + 1]);
            // Adding 8 keeps the remainder from going negative: with a shift of 3, RST3 becomes
            // RST0 and RST1 becomes RST6.
            bytes[at + 1] = char(FirstRestart + (code - FirstRestart - shift + 8) % 8);
        }
    }
    // The copied range stops before the marker that closed it, so the band needs its own end of
    // image.
    band.append("\xff\xd9", 2);
    return band;
}
