// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "thumbnails/fileuri.h"
#include "thumbnails/thumbnailcache.h"

namespace FuzzSupport {

// The photo the cache target's inputs are checked against; the seed maker writes cache files
// for it, so mutations start from files that pass.
inline ThumbnailKeys cacheKeys()
{
    ThumbnailKeys keys;
    keys.uri = fileUri(QByteArrayLiteral("/fuzz/Pictures/holiday 2024/beach [1].jpg"));
    keys.mtime = 1718000000;
    keys.size = 2345678;
    return keys;
}

} // namespace FuzzSupport
