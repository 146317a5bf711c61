// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The thumbnail and full-size decode paths take a whole file's bytes, whatever format they hold.
#include "fuzzcheck.h"
#include "heapwatch.h"

#include "decode/photoreader.h"
#include "decode/jpegscan.h"
#include "decode/inputlimits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzSupport::HeapCeiling ceiling;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const bool tooManyScans = jpegScanCount(bytes) > Limits::MaxScans;

    // The list asks for thumbnails of one size, the photo window for its own size.
    for (const QSize &box : {QSize(100, 100), FuzzSupport::boxFor(bytes)}) {
        const QImage image = decodeScaled(bytes, box);
        FUZZ_CHECK(FuzzSupport::nullOrWithin(image, box));
        if (tooManyScans || size == 0)
            FUZZ_CHECK(image.isNull());
    }
    return 0;
}
