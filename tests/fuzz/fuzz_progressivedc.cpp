// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Progressive photos are thumbnailed from their first scans only, by libjpeg driven directly.
#include "fuzzcheck.h"
#include "heapwatch.h"

#include <QBuffer>
#include <QImageReader>

#include "decode/photoreader.h"
#include "decode/exifreader.h"
#include "decode/jpegscan.h"
#include "decode/inputlimits.h"
#include "decode/progressivedc.h"

namespace {

// A progressive frame header anywhere in data (SOF2, SOF6, SOF10, SOF14).
bool hasProgressiveFrame(const QByteArray &data)
{
    for (qsizetype i = 1; i < data.size(); ++i) {
        const uchar code = uchar(data[i]);
        if (uchar(data[i - 1]) == 0xff
            && (code == 0xc2 || code == 0xc6 || code == 0xca || code == 0xce))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzSupport::HeapCeiling ceiling;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);

    // Small boxes as well as the list's, so photos small enough to fuzz quickly are still at
    // least eight times the box and take the DC path.
    static const QSize boxes[] = {{100, 100}, {16, 16}, {24, 9}, {1, 1}};
    const QSize box = boxes[qHash(bytes) % (sizeof boxes / sizeof boxes[0])];
    const QImage image = decodeProgressiveDc(bytes, box);
    FUZZ_CHECK(FuzzSupport::nullOrWithin(image, box));
    if (image.isNull())
        return 0;

    // Only a progressive photo with few enough scans, eight times the box or more, at the size
    // the photo would be shown at. The photo's size as libjpeg reads it through Qt's reader: our
    // own header walk gives up on damaged segment lengths that libjpeg skips past.
    FUZZ_CHECK(jpegScanCount(bytes) <= Limits::MaxScans);
    FUZZ_CHECK(hasProgressiveFrame(bytes));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        FUZZ_CHECK(qMax(stored.width(), stored.height()) >= 8 * qMax(box.width(), box.height()));
        const QSize upright = readExif(bytes).orientation >= 5 ? stored.transposed() : stored;
        FUZZ_CHECK(image.size() == fittedSize(upright, box));
    }
    return 0;
}
