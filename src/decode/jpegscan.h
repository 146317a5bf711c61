// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QSize>

// One marker segment of a JPEG file.
struct JpegSegment
{
    quint8 marker = 0;
    qsizetype payload = 0; // offset in the data of the bytes after the two length bytes
    qsizetype payloadSize = 0; // as the length declares it, cut where the data ends
};

// The one walk over a JPEG file's markers: from the start-of-image marker, segment by segment,
// passing over fill bytes and the markers that have no segment (stuffed bytes, restarts), to the
// end-of-image marker or the end of the data. Data that does not start like a JPEG file has none.
// Where a byte that is no marker stands where the next marker is due, the rule decides:
class JpegSegmentWalk
{
public:
    enum class Rule {
        // The segments before the first scan are a chain: a byte that is no marker, or a length
        // below 2, ends the walk. For the header readers, which do not guess across damage.
        Headers,
        // Bytes up to the next marker are passed over, as the decoder does: the entropy-coded
        // data after a scan's header, and stray bytes between segments. For counting what the
        // decoder would find.
        Decoder,
    };

    JpegSegmentWalk(const QByteArray &data, Rule rule);

    // The next segment; false once the walk has ended.
    bool next(JpegSegment *segment);

private:
    bool end();

    const unsigned char *m_bytes;
    qsizetype m_size;
    qsizetype m_at = 2;
    Rule m_rule;
};

namespace JpegMarker {
constexpr quint8 StartOfScan = 0xda;
constexpr quint8 App1 = 0xe1;

// Start of frame: the baseline, extended, progressive and lossless kinds, Huffman or arithmetic.
constexpr bool isStartOfFrame(quint8 marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}
} // namespace JpegMarker

// The number of scans (start-of-scan markers) in JPEG data, counted up to the end-of-image marker;
// 0 for data that does not start like a JPEG file.
int jpegScanCount(const QByteArray &data);

// The image size a JPEG file's frame header declares, as stored (before any EXIF turn); an
// invalid size when no frame header comes before the first scan or the data ends first.
QSize jpegFrameSize(const QByteArray &data);

// Whether JPEG data is long enough to hold a frame of frameSize: a Huffman-coded scan spends a bit
// at least on each 8 x 8 block, of which the largest component has one per 16 x 16 pixels at least.
// Shorter data is a forged header or all but missing, whose decode would only paint grey. True for
// data that is not JPEG, which the other decoders judge.
bool jpegDataCanHold(const QByteArray &data, const QSize &frameSize);
