// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A zoomed photo's part in view is decoded by libjpeg driven directly: rows skipped, block
// columns cropped; a progressive photo's from its kept coefficients, copied into a JPEG of their
// own.
#include "fuzzcheck.h"
#include "heapwatch.h"

#include "decode/coefficientcache.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/regiondecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzSupport::HeapCeiling ceiling;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);

    // Regions and outputs that need every scale, edges and corners included.
    struct Ask
    {
        QRect region;
        QSize output;
    };
    static const Ask asks[] = {
            {{0, 0, 16, 16}, {16, 16}},  {{5, 3, 40, 30}, {10, 7}},
            {{1, 1, 1, 1}, {3, 3}},      {{100, 60, 300, 200}, {300, 200}},
            {{17, 9, 63, 41}, {21, 14}}, {{0, 0, 4000, 3000}, {500, 375}},
    };
    const Ask ask = asks[qHash(bytes) % (sizeof asks / sizeof asks[0])];
    const QImage image = decodeJpegRegion(bytes, ask.region, ask.output);
    if (!image.isNull()) {
        FUZZ_CHECK(image.size() == ask.output);
        FUZZ_CHECK(jpegScanCount(bytes) <= Limits::MaxScans);
    }
    // Twice from the same coefficients: the second part from those the first one read.
    CoefficientCache cache;
    for (const Ask &part : {ask, asks[0]}) {
        const QImage kept = cache.decodeRegion(bytes, part.region, part.output);
        if (kept.isNull())
            continue;
        FUZZ_CHECK(kept.size() == part.output);
        FUZZ_CHECK(jpegScanCount(bytes) <= Limits::MaxScans);
    }
    return 0;
}
