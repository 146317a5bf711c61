// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

// Region of the upright photo in JPEG data, scaled to outputSize (upright), decoded by libjpeg
// itself so that only the region's part of the photo reaches the output stages: the rows above it
// are skipped past (their entropy-coded data is still read, as a scan has no index into it), and
// of the rows it spans only the block columns under it are turned into pixels. It is decoded at
// the smallest of libjpeg's n/8 scales that covers outputSize, then scaled smoothly to it.
// Null when the data is no JPEG of one or three components, holds too many scans or too little
// data for its frame, the region lies outside the photo, the output would pass the image
// allocation limit, or the decode the memory ceiling or libjpeg's warnings: decode it as usual
// then. A progressive photo's every scan is read all the same: its blocks fill in scan by scan.
QImage decodeJpegRegion(const QByteArray &data, const QRect &region, const QSize &outputSize);
