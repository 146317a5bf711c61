// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QSize>

// A new image of size whose pixels, from MemoryRelease::BigBufferBytes on, have a mapping of
// their own, given back to the system the moment its last copy goes. The C library maps a buffer
// on its own only above a threshold that climbs to the biggest it has freed (up to 32 MB): a
// zoomed photo's part at its edge, smaller than the last, came from the heap, stayed resident
// once freed, and the next full-sized part, mapped afresh, went on top of it. Null where the
// memory is not to be had; smaller images are QImage's own.
QImage imageWithOwnMapping(const QSize &size, QImage::Format format);
