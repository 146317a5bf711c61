// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/decodebudget.h"

#include "decode/decodinglog.h"

#include "decode/jpegscan.h"

#include <QMutex>
#include <QWaitCondition>

namespace {

// Estimates from a JPEG's headers how much coefficient memory its decode needs, and makes decodes
// above the threshold run one at a time. The estimate goes to a BigDecodeTurn, whose constructor
// waits until bigRunning is zero and then raises it; its destructor lowers it and wakes the
// waiters. The count is shared by the whole process and is touched only under turnLock.
QMutex turnLock;
QWaitCondition turnFree;
int bigRunning = 0;

// A wait that is dropped meanwhile notices it within this many milliseconds.
constexpr unsigned long DropCheckMs = 20;

// DCT blocks are 8 × 8 pixels, coefficients 2 bytes each.
constexpr qint64 BlockBytes = 64 * 2;

bool isBufferedFrame(quint8 marker)
{
    // Progressive kinds: Huffman 0xc2, 0xc6; arithmetic 0xca, 0xce.
    return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
}

} // namespace

qint64 decoderWorkingBytes(const QByteArray &data)
{
    JpegSegmentWalk walk(data, JpegSegmentWalk::Rule::Headers);
    JpegSegment segment;
    while (walk.next(&segment)) {
        if (segment.marker == JpegMarker::StartOfScan)
            return 0;
        if (!JpegMarker::isStartOfFrame(segment.marker))
            continue;
        const auto *p = reinterpret_cast<const uchar *>(data.constData()) + segment.payload;
        if (segment.payloadSize < 6)
            return 0;
        const qint64 height = (p[1] << 8) | p[2];
        const qint64 width = (p[3] << 8) | p[4];
        const int components = p[5];
        if (segment.payloadSize < 6 + 3 * components || components < 1)
            return 0;
        // A sequential frame is buffered too when its components come in several scans, so the
        // scans are counted for those kinds alone.
        if (!isBufferedFrame(segment.marker) && jpegScanCount(data) <= 1)
            return 0;
        int hMax = 1, vMax = 1;
        for (int c = 0; c < components; ++c) {
            hMax = qMax(hMax, p[6 + 3 * c + 1] >> 4);
            vMax = qMax(vMax, p[6 + 3 * c + 1] & 0xf);
        }
        qint64 total = 0;
        for (int c = 0; c < components; ++c) {
            // A sampling factor of 0 in a damaged header counts as 1, as it is divided by below.
            const qint64 h = qMax(1, p[6 + 3 * c + 1] >> 4), v = qMax(1, p[6 + 3 * c + 1] & 0xf);
            // As libjpeg sizes each component's array: its samples in whole blocks, rounded up to
            // whole units of its sampling.
            const qint64 columns = ((width * h + hMax - 1) / hMax + 7) / 8;
            const qint64 rows = ((height * v + vMax - 1) / vMax + 7) / 8;
            // For 100 × 100 pixels at 4:2:0, luma's 13 × 13 blocks round up to 14 × 14 and each
            // chroma has 7 × 7: 294 blocks, 37632 bytes.
            total += (columns + h - 1) / h * h * ((rows + v - 1) / v * v) * BlockBytes;
        }
        return total;
    }
    return 0;
}

// A thread already holding a big turn must not ask for another: it would wait for itself.
BigDecodeTurn::BigDecodeTurn(qint64 workingBytes, const std::atomic<bool> *dropped)
    : big(workingBytes > BigDecodeBytes)
{
    if (!big)
        return;
    QMutexLocker locker(&turnLock);
    if (bigRunning > 0)
        qCDebug(lcDecoding, "a decode of %lld MB of working memory waits for its turn",
                qint64(workingBytes / (1024 * 1024)));
    while (bigRunning > 0) {
        if (dropped && dropped->load())
            return;
        // The wait lets go of turnLock, so the holder can finish; the timeout is needed because
        // setting dropped wakes nobody.
        turnFree.wait(&turnLock, DropCheckMs);
    }
    if (dropped && dropped->load())
        return;
    ++bigRunning;
    held = true;
}

BigDecodeTurn::~BigDecodeTurn()
{
    // Small and dropped decodes never raised the count, so they must not lower it.
    if (!held)
        return;
    QMutexLocker locker(&turnLock);
    --bigRunning;
    turnFree.wakeAll();
}

int BigDecodeTurn::running()
{
    QMutexLocker locker(&turnLock);
    return bigRunning;
}
