// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A baseline photo's scan is cut at its restart markers, read from the file by our own code, into
// bands each made a JPEG of its own and decoded on the pool.
#include "fuzzcheck.h"
#include "heapwatch.h"

#include "decode/photoreader.h"
#include "decode/restartfitted.h"
#include "decode/restartmarkers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzSupport::HeapCeiling ceiling;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);

    const RestartLayout layout = readRestartLayout(bytes);
    if (layout.isValid()) {
        FUZZ_CHECK(layout.groupBegin.size() == layout.groupEnd.size());
        FUZZ_CHECK(layout.groups() <= layout.mcuRows);
        qsizetype after = layout.scanStart;
        for (int g = 0; g < layout.groups(); ++g) {
            // In order, apart, within the data: a band copies no byte from outside it.
            FUZZ_CHECK(layout.groupBegin[size_t(g)] >= after);
            FUZZ_CHECK(layout.groupEnd[size_t(g)] >= layout.groupBegin[size_t(g)]);
            FUZZ_CHECK(layout.groupEnd[size_t(g)] <= bytes.size());
            after = layout.groupEnd[size_t(g)];
        }
        FUZZ_CHECK(bandJpeg(bytes, layout, 1, 1).isEmpty());
        FUZZ_CHECK(bandJpeg(bytes, layout, 0, layout.groups() + 1).isEmpty());
        // All the groups again make a JPEG cut the same way.
        const QByteArray all = bandJpeg(bytes, layout, 0, layout.groups());
        FUZZ_CHECK(readRestartLayout(all).groups() == layout.groups());
        FUZZ_CHECK(all.endsWith(QByteArray("\xff\xd9", 2)));
    }

    static const QSize boxes[] = {{1432, 2834}, {1276, 777}, {64, 64}, {7, 3}};
    const QSize box = boxes[qHash(bytes) % (sizeof boxes / sizeof boxes[0])];
    QSize full;
    const QImage image = decodeRestartBandsFitted(bytes, box, &full);
    if (!image.isNull()) {
        FUZZ_CHECK(layout.isValid());
        FUZZ_CHECK(image.size() == fittedSize(full, box));
    }
    return 0;
}
