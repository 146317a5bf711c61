// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The JPEG marker and scan walk runs on every file before the decoder sees it.
#include "fuzzcheck.h"
#include "heapwatch.h"

#include "decode/jpegscan.h"

namespace {

// Marker pairs 0xff 0xda anywhere in data: the walk can count no more scans than there are.
int startOfScanPairs(const QByteArray &data)
{
    int pairs = 0;
    for (qsizetype i = 1; i < data.size(); ++i)
        pairs += uchar(data[i - 1]) == 0xff && uchar(data[i]) == 0xda;
    return pairs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzSupport::HeapCeiling ceiling;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const int scans = jpegScanCount(bytes);

    FUZZ_CHECK(scans >= 0);
    FUZZ_CHECK(scans <= startOfScanPairs(bytes));
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        FUZZ_CHECK(scans == 0);

    // The walk reads forward only, so a file cut short can never hold more scans than the whole;
    // a counter that jumped or wrapped around would break this.
    for (const size_t cut : {size / 2, size - (size > 0)}) {
        const int prefixScans = jpegScanCount(bytes.left(qsizetype(cut)));
        FUZZ_CHECK(prefixScans >= 0 && prefixScans <= scans);
    }
    return 0;
}
