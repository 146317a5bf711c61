// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Only the three EXIF entries the browser needs (IFD0's Orientation, IFD1's thumbnail offset and
// length), within the first EXIF segment: libexif and exiv2 parse makers' notes, where most of
// their security fixes have been.

struct ExifInfo
{
    int orientation = 1; // EXIF orientation 1..8 of IFD0; 1 when absent or invalid
    qsizetype thumbnailOffset = -1; // offset in the JPEG data of IFD1's JPEG thumbnail, -1 none
    qsizetype thumbnailLength = 0;
};

// Reads the first EXIF APP1 segment of JPEG data (segments before the first scan only). Every
// offset and count is bounded by the segment and by the data; both byte orders; an IFD chain that
// leads back to IFD0 is refused. A thumbnail is reported only when its bytes start like a JPEG.
ExifInfo readExif(const QByteArray &jpeg);

// The photo's embedded thumbnail, upright, at the photo's size fitted into box (device pixels),
// when it can stand for the photo: its aspect matches the photo's (once black bars are cropped)
// and it has at least that many pixels; null otherwise, and the caller decodes the photo.
QImage embeddedThumbnail(const QByteArray &jpeg, const QSize &box);

// Whether an image of size has the aspect of an image of reference: within 2 %, or within the
// 1 px a side loses to rounding when the image is made small.
bool aspectMatches(const QSize &size, const QSize &reference);

// The rows and columns of an image left once near-black bars across its whole width or height are
// cut from its edges; the whole image when it has none, and when it is nothing but dark.
QRect withoutBlackBars(const QImage &image);
