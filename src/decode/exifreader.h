// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A reader of the three EXIF entries the browser needs, written here rather than taken from
// libexif or exiv2: both parse every maker's private notes, where most of their security fixes
// have been, and we need none of that. This one reads only IFD0's Orientation and IFD1's
// thumbnail offset and length, inside the first EXIF segment (at most 64 KB), so every offset it
// follows is checked against that one bounded buffer.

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

// The photo's embedded thumbnail when it serves for a box of box device pixels: turned upright with
// the photo's orientation, black letterbox or pillarbox bars cropped where that is what makes its
// aspect match the photo's, and used only if that aspect matches the photo's upright aspect and it
// has at least the pixels of the photo fitted into box. Returned at the photo's fitted size (scaled
// down smoothly when larger); null otherwise, and the caller decodes the photo.
QImage embeddedThumbnail(const QByteArray &jpeg, const QSize &box);

// Whether an image of size has the aspect of an image of reference: within 2 %, or within the
// 1 px a side loses to rounding when the image is made small.
bool aspectMatches(const QSize &size, const QSize &reference);

// The rows and columns of an image left once near-black bars across its whole width or height are
// cut from its edges; the whole image when it has none, and when it is nothing but dark.
QRect withoutBlackBars(const QImage &image);
