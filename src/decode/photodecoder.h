// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/orientation.h" // storedToUpright, with the other turns of a photo

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <QSize>
#include <QTransform>

// Decodes for the photo window, from a file's bytes only: the whole photo fitted into an area, or
// one region of it at a given resolution, always upright. None of these touch the file system, so
// the same code serves files read by readRegularFile and raw bytes from anywhere else.

struct PhotoHeader
{
    QSize size; // upright, at full resolution
    QSize storedSize; // as the pixels are stored in the file
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;

    bool isValid() const { return !size.isEmpty(); }
};

// The photo's size and orientation, from its header; invalid for data that is no photo or holds
// more scans than any photo has.
PhotoHeader readPhotoHeader(const QByteArray &data);

// The stored pixels that hold region of the upright photo.
QRect storedRect(const QRect &region, const PhotoHeader &header);

// Region of the upright photo (photo coordinates), scaled to outputSize (upright), or a null image
// when the data cannot be decoded, the region lies outside the photo, or the output would exceed
// the image allocation limit. The same bounds hold as for every decode: the scan limit and the
// decoder's memory ceiling.
QImage decodeRegion(const QByteArray &data, const QRect &region, const QSize &outputSize);

// A photo read for showing: the file's bytes (kept for sharper decodes later), its upright full
// size, and its decode fitted into an area of device pixels; a null image and an empty size when
// the data cannot be decoded.
struct FittedPhoto
{
    QByteArray data;
    QSize size;
    QImage image;
};

FittedPhoto decodeFitted(const QByteArray &data, const QSize &deviceArea);
