// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/pngcheck.h"

namespace {

// Walks a PNG's chunks by their headers alone and refuses the data as soon as one header declares
// more bytes than the whole data holds.
quint32 bigEndian32(const QByteArray &data, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

} // namespace

bool pngChunksWithinData(const QByteArray &data)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (!data.startsWith(QByteArray::fromRawData(signature, 8)))
        return true;
    qsizetype at = 8;
    while (data.size() - at >= 8) {
        const quint32 length = bigEndian32(data, at);
        if (qint64(length) > qint64(data.size()))
            return false;
        if (data.mid(at + 4, 4) == "IEND")
            return true;
        // The extra 12 bytes are length, type and checksum. A jump past the end makes the
        // remaining size negative, which ends the loop.
        at += 12 + qsizetype(length);
    }
    return true;
}
