// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/jpegscan.h"

#include <cstring>

int jpegScanCount(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return 0;

    int scans = 0;
    qsizetype i = 2;
    while (i < size) {
        // Find the next marker: 0xff, any fill bytes, then the marker code.
        const void *ff = std::memchr(bytes + i, 0xff, size_t(size - i));
        if (!ff)
            break;
        i = static_cast<const unsigned char *>(ff) - bytes + 1;
        while (i < size && bytes[i] == 0xff)
            ++i;
        if (i >= size)
            break;
        const unsigned char marker = bytes[i++];
        if (marker == 0xd9) // end of image
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // stuffed byte, or a marker without a segment
        if (i + 2 > size)
            break;
        const qsizetype length = (qsizetype(bytes[i]) << 8) | bytes[i + 1];
        i += length;
        if (marker == 0xda)
            ++scans; // the entropy-coded data after it is skipped by the marker search
    }
    return scans;
}

QSize jpegFrameSize(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return {};

    // The headers are a chain of segments, each a marker and a length, up to the first scan.
    qsizetype i = 2;
    while (i + 4 <= size) {
        if (bytes[i] != 0xff)
            return {};
        if (bytes[i + 1] == 0xff) {
            ++i; // fill byte before a marker
            continue;
        }
        const unsigned char marker = bytes[i + 1];
        const qsizetype length = (qsizetype(bytes[i + 2]) << 8) | bytes[i + 3];
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8
                && marker != 0xcc;
        if (frame) {
            if (length < 7 || i + 9 > size)
                return {};
            const int height = (bytes[i + 5] << 8) | bytes[i + 6];
            const int width = (bytes[i + 7] << 8) | bytes[i + 8];
            return QSize(width, height);
        }
        if (marker == 0xda || marker == 0xd9 || length < 2)
            return {};
        i += 2 + length;
    }
    return {};
}

bool jpegDataCanHold(const QByteArray &data, const QSize &frameSize)
{
    const bool jpeg = data.size() >= 2 && quint8(data.at(0)) == 0xff && quint8(data.at(1)) == 0xd8;
    if (!jpeg || frameSize.isEmpty())
        return true;
    const qint64 blocks
            = ((qint64(frameSize.width()) + 15) / 16) * ((qint64(frameSize.height()) + 15) / 16);
    return qint64(data.size()) * 8 >= blocks;
}
