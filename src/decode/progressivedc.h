// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A progressive JPEG decoded from its first (DC) scans only, at libjpeg's 1/8 scale: at that scale
// each 8x8 block becomes one pixel, its average, which is all the DC coefficients hold, so the
// remaining scans (most of the file and of the decoding time) are never read. Buffered-image mode,
// block smoothing off; turned upright with the EXIF orientation and fitted into box. Null when the
// data is not progressive, the photo's long side is under 8 times the box's long side, it has more
// scans than any photo or a coefficient buffer beyond the decoder's memory ceiling, or libjpeg
// cannot take it: the caller then decodes the ordinary way.
QImage decodeProgressiveDc(const QByteArray &jpeg, const QSize &box);
