// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QTransform>

// How a photo stored one way up is turned upright: the EXIF orientation as Qt's image reader
// describes it, a mirror, a flip and a quarter turn clockwise, applied in that order. Both the
// pixels (uprightImage) and coordinates (storedToUpright) are turned from that one description.

// The turn an EXIF orientation (1..8) asks for; none for anything else.
QImageIOHandler::Transformations exifTransformation(int orientation);

// The size of an image of stored size once turned upright.
QSize uprightSize(const QSize &stored, QImageIOHandler::Transformations transformation);

// Maps stored pixel coordinates to upright ones, the way the reader turns a photo upright.
QTransform storedToUpright(const QSize &storedSize,
                           QImageIOHandler::Transformations transformation);

// An image as stored, turned upright for an EXIF orientation (1..8; anything else leaves it).
QImage uprightImage(const QImage &stored, int orientation);
