// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QSize>

// The number of scans (start-of-scan markers) in JPEG data, counted up to the end-of-image marker;
// 0 for data that does not start like a JPEG file.
int jpegScanCount(const QByteArray &data);

// The image size a JPEG file's frame header declares, as stored (before any EXIF turn); an
// invalid size when no frame header comes before the first scan or the data ends first.
QSize jpegFrameSize(const QByteArray &data);

// Whether JPEG data is long enough to hold a frame of frameSize (as its decoder reads it). Huffman-
// coded scans spend at least one bit on every 8 x 8 block of every component, and the largest
// component has at least one block for every 16 x 16 pixels of the frame (one for every 8 x 8
// unless its sampling is odd, such as 2 x 1 beside 1 x 2); data shorter than that is a forged
// header or all but missing, and decoding it would only spend time painting grey. True for data
// that is not JPEG, which the other decoders judge.
bool jpegDataCanHold(const QByteArray &data, const QSize &frameSize);
