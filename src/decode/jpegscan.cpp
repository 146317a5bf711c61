// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/jpegscan.h"

#include <cstring>

namespace {

// Ends the walk under both rules, so scans in bytes that follow this marker are not counted.
constexpr quint8 EndOfImage = 0xd9;

bool startsLikeJpeg(const QByteArray &data)
{
    return data.size() >= 2 && quint8(data.at(0)) == 0xff && quint8(data.at(1)) == 0xd8;
}

// Markers that stand alone, without a length: a stuffed 0xff in entropy-coded data, TEM, and the
// restart markers.
bool hasNoSegment(quint8 marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

} // namespace

JpegSegmentWalk::JpegSegmentWalk(const QByteArray &data, Rule rule)
    : m_bytes(reinterpret_cast<const unsigned char *>(data.constData()))
    , m_size(data.size())
    , m_rule(rule)
{
    // Starting at the end makes the first next() return false, so callers need no check of their
    // own for data that is not JPEG.
    if (m_size < 4 || !startsLikeJpeg(data))
        m_at = m_size;
}

bool JpegSegmentWalk::end()
{
    // Leaving the position at the end makes the result final: later calls to next() return false
    // too.
    m_at = m_size;
    return false;
}

bool JpegSegmentWalk::next(JpegSegment *segment)
{
    while (m_at < m_size) {
        if (m_bytes[m_at] != 0xff) {
            if (m_rule == Rule::Headers)
                return end();
            // After a scan's header the position stands at entropy-coded data, which is skipped
            // here to its next 0xff. A stuffed 0xff 0x00 found this way is dropped below as a
            // marker without a segment.
            const void *ff = std::memchr(m_bytes + m_at, 0xff, size_t(m_size - m_at));
            if (!ff)
                return end();
            m_at = static_cast<const unsigned char *>(ff) - m_bytes;
        }
        // 0xff, any fill bytes, then the marker code.
        ++m_at;
        while (m_at < m_size && m_bytes[m_at] == 0xff)
            ++m_at;
        if (m_at >= m_size)
            return end();
        const quint8 marker = m_bytes[m_at++];
        if (marker == EndOfImage)
            return end();
        if (hasNoSegment(marker))
            continue;
        if (m_at + 2 > m_size)
            return end();
        // Big-endian, counting its own two bytes: 0x00 0x10 is 16, a payload of 14.
        const qsizetype length = (qsizetype(m_bytes[m_at]) << 8) | m_bytes[m_at + 1];
        if (length < 2 && m_rule == Rule::Headers)
            return end();
        segment->marker = marker;
        segment->payload = m_at + 2;
        // The check above keeps the upper bound from going negative. A length of 0 or 1, which
        // only the Decoder rule lets through, gives an empty payload.
        segment->payloadSize = qBound(qsizetype(0), length - 2, m_size - segment->payload);
        // The length counts its own two bytes; one below that still moves the walk past them.
        m_at += qMax(length, qsizetype(2));
        return true;
    }
    return false;
}

int jpegScanCount(const QByteArray &data)
{
    int scans = 0;
    JpegSegmentWalk walk(data, JpegSegmentWalk::Rule::Decoder);
    JpegSegment segment;
    while (walk.next(&segment))
        scans += segment.marker == JpegMarker::StartOfScan;
    return scans;
}

QSize jpegFrameSize(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    JpegSegmentWalk walk(data, JpegSegmentWalk::Rule::Headers);
    JpegSegment segment;
    while (walk.next(&segment) && segment.marker != JpegMarker::StartOfScan) {
        if (!JpegMarker::isStartOfFrame(segment.marker))
            continue;
        // Sample precision, then the height and the width.
        if (segment.payloadSize < 5)
            return {};
        const unsigned char *frame = bytes + segment.payload;
        // Height comes first in the file, width first in QSize: bytes 0x0b 0xb8 0x0f 0xa0 after
        // the precision give 4000 x 3000.
        return QSize((frame[3] << 8) | frame[4], (frame[1] << 8) | frame[2]);
    }
    return {};
}

bool jpegDataCanHold(const QByteArray &data, const QSize &frameSize)
{
    if (!startsLikeJpeg(data) || frameSize.isEmpty())
        return true;
    // Partial blocks at the edges count as whole: 4000 x 3000 gives 250 * 188 = 47000 blocks, so
    // at least 5875 bytes of data.
    const qint64 blocks
            = ((qint64(frameSize.width()) + 15) / 16) * ((qint64(frameSize.height()) + 15) / 16);
    return qint64(data.size()) * 8 >= blocks;
}
