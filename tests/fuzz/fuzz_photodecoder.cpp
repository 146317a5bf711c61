// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The photo window's decodes take a whole file's bytes: the photo fitted into the window's area,
// and, once zoomed in, one region of it at the resolution the screen needs.
#include "fuzzcheck.h"
#include "heapwatch.h"

#include "decode/photoreader.h"

#include <QHash>

namespace {

// A region of a photo of size, and the resolution to decode it at, picked by the input's bytes:
// whole photo or a corner or a sliver, at full resolution or reduced, as zooming asks for.
void pickRegion(const QByteArray &bytes, const QSize &size, QRect *region, QSize *output)
{
    const size_t h = qHash(bytes, 7);
    const int w = int(1 + h % quint64(size.width()));
    const int hh = int(1 + (h >> 16) % quint64(size.height()));
    const int x = int((h >> 32) % quint64(size.width() - w + 1));
    const int y = int((h >> 40) % quint64(size.height() - hh + 1));
    *region = QRect(x, y, w, hh);
    // Never more pixels than a large screen shows with a margin around it.
    const QSize cap(2400, 2400);
    *output = region->size().boundedTo(cap);
    if (output->width() < region->width() || output->height() < region->height())
        *output = region->size().scaled(cap, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzSupport::HeapCeiling ceiling;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const PhotoHeader header = readPhotoHeader(bytes);

    const QSize area = FuzzSupport::boxFor(bytes);
    const FittedPhoto fitted = decodeFitted(bytes, area);
    FUZZ_CHECK(FuzzSupport::nullOrWithin(fitted.image, area));
    if (!fitted.image.isNull()) {
        // The zoom works from the photo's size: there is one, and it agrees with the header
        // wherever the format tells one before it is read.
        FUZZ_CHECK(!fitted.size.isEmpty());
        FUZZ_CHECK(!header.isValid() || fitted.size == header.size);
    }
    if (!header.isValid())
        return 0;

    QRect region;
    QSize output;
    pickRegion(bytes, header.size, &region, &output);
    const QImage part = decodeRegion(bytes, region, output);
    FUZZ_CHECK(part.isNull() || part.size() == output);
    // A region reaching outside the photo is refused, never read from beyond its pixels.
    FUZZ_CHECK(decodeRegion(bytes, region.translated(header.size.width(), 0), output).isNull());
    return 0;
}
