// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The EXIF reader (orientation and the embedded thumbnail's place) and the frame-size walk run on
// every photo's first bytes.
#include "fuzzcheck.h"
#include "heapwatch.h"

#include "decode/exifreader.h"
#include "decode/jpegscan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzSupport::HeapCeiling ceiling;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);

    const ExifInfo exif = readExif(bytes);
    FUZZ_CHECK(exif.orientation >= 1 && exif.orientation <= 8);
    if (exif.thumbnailOffset == -1) {
        FUZZ_CHECK(exif.thumbnailLength == 0);
    } else {
        // The thumbnail lies wholly inside the data and starts like a JPEG file.
        FUZZ_CHECK(exif.thumbnailOffset >= 0 && exif.thumbnailLength >= 2);
        FUZZ_CHECK(exif.thumbnailLength <= qsizetype(size) - exif.thumbnailOffset);
        FUZZ_CHECK(data[exif.thumbnailOffset] == 0xff && data[exif.thumbnailOffset + 1] == 0xd8);
    }

    const QSize frame = jpegFrameSize(bytes);
    if (frame.isValid())
        FUZZ_CHECK(frame.width() <= 0xffff && frame.height() <= 0xffff);
    return 0;
}
