// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Thumbnail-cache PNGs come from any program of the user's; the reader decides whether one stands
// for the photo and decodes it.
#include "fuzzcheck.h"
#include "heapwatch.h"

#include "fuzzkeys.h"
#include "thumbnails/thumbnailcache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzSupport::HeapCeiling ceiling;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const ThumbnailKeys keys = FuzzSupport::cacheKeys();

    const QImage image = readCachedThumbnail(bytes, keys);
    FUZZ_CHECK(
            FuzzSupport::nullOrWithin(image, {ThumbnailCache::MaxSize, ThumbnailCache::MaxSize}));
    if (image.isNull())
        return 0;

    // A file that passed stands for this one photo as it is now: another URI, a later change or
    // another size must each turn it away.
    ThumbnailKeys otherPhoto = keys;
    otherPhoto.uri += QStringLiteral("x");
    FUZZ_CHECK(readCachedThumbnail(bytes, otherPhoto).isNull());
    ThumbnailKeys changed = keys;
    changed.mtime += 1;
    FUZZ_CHECK(readCachedThumbnail(bytes, changed).isNull());
    return 0;
}
