// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A photo's embedded EXIF thumbnail stands in for decoding the photo when it is good enough.
#include "fuzzcheck.h"
#include "heapwatch.h"

#include "decode/photoreader.h"
#include "decode/exifreader.h"
#include "decode/jpegscan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzSupport::HeapCeiling ceiling;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const ExifInfo exif = readExif(bytes);
    const QSize stored = jpegFrameSize(bytes);
    const QSize upright = exif.orientation >= 5 ? stored.transposed() : stored;

    for (const QSize &box : {QSize(100, 100), FuzzSupport::boxFor(bytes)}) {
        const QImage image = embeddedThumbnail(bytes, box);
        FUZZ_CHECK(FuzzSupport::nullOrWithin(image, box));
        if (image.isNull())
            continue;
        // It stands in for the photo itself: the photo has one, and it comes at the size the
        // photo would be shown at.
        FUZZ_CHECK(exif.thumbnailOffset >= 0);
        FUZZ_CHECK(stored.isValid() && image.size() == fittedSize(upright, box));
    }
    return 0;
}
