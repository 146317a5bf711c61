// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The photo window decodes a progressive photo once, by libjpeg's buffered-image mode driven
// directly, handing out pictures of its first scans on the way.
#include "fuzzcheck.h"
#include "heapwatch.h"

#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/progressivefitted.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzSupport::HeapCeiling ceiling;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);

    // A phone's area, a laptop's, and small ones so that small inputs take the 1/8 scale and
    // its early end as well as the scales above it.
    static const QSize boxes[] = {{1432, 2834}, {1276, 777}, {64, 64}, {7, 3}};
    const QSize box = boxes[qHash(bytes) % (sizeof boxes / sizeof boxes[0])];
    int early = 0;
    bool bounded = true;
    const QImage image = decodeProgressiveFitted(bytes, box, [&](const QImage &picture) {
        ++early;
        // A picture of the scans so far, at the decode's scale: never beyond the whole photo.
        bounded = bounded && !picture.isNull() && picture.width() <= 65535
                && picture.height() <= 65535;
    });
    FUZZ_CHECK(bounded);
    FUZZ_CHECK(early <= ProgressiveFitted::MaxEarlyPictures);
    FUZZ_CHECK(FuzzSupport::nullOrWithin(image, box));
    if (!image.isNull()) {
        FUZZ_CHECK(jpegScanCount(bytes) <= Limits::MaxScans);
        // Fitted: it touches the box on one side at least.
        FUZZ_CHECK(image.width() == box.width() || image.height() == box.height());
    }
    // Asked to stop at the end of the first scan, it stops with nothing: every decode that
    // gives a picture has ended a scan.
    FUZZ_CHECK(decodeProgressiveFitted(bytes, box, {}, [] { return false; }).isNull());
    return 0;
}
