// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// The bounds every read and decode of outside bytes keeps, so a broken or hostile file costs a
// bounded amount of time and memory.
namespace Limits {

// Files are read whole before decoding; a 200-megapixel camera photo is about 100 MB.
constexpr qint64 MaxFileSize = 256 * 1024 * 1024;

// Real photos have a handful of scans (progressive camera files about ten); each scan costs a pass
// over the whole image, so a file with hundreds is a way to freeze the browser.
constexpr int MaxScans = 100;

// Ceiling on the decoder's working memory, in the form libjpeg reads from JPEGMEM. A 50-megapixel
// progressive photo needs about 150 MB of it, 300 MB without chroma subsampling.
constexpr char DecoderMemoryLimit[] = "384M";

// The most pixels a region decode may pass through: its rows from the top of the stored photo down
// to the region's last, whole. A 200-megapixel camera photo fits.
constexpr qint64 MaxRegionDecodePixels = 256LL * 1000 * 1000;

// The longest side a photo's header may declare: JPEG's own largest (its header has 16 bits for
// it). A BMP or PNG under a JPEG name can declare far more, and a decode fitted from such a size
// makes Qt allocate for the whole strip of pixels before it scales them.
constexpr int MaxPhotoSide = 65535;

} // namespace Limits
