// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "decode/orientation.h" // storedToUpright, with the other turns of a photo

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QRect>
#include <QSize>
#include <QTransform>

// The size an image of imageSize takes when fitted into bounds with its aspect ratio kept; it may
// be larger or smaller than imageSize, and keeps at least one pixel each way.
QSize fittedSize(const QSize &imageSize, const QSize &bounds);

// The format of image data when it is one photos come in under a JPEG name: JPEG itself, and the
// PNG, WebP, GIF and BMP that messengers and downloads sometimes save so; empty for anything else.
// Qt's other image plugins read formats no camera writes (icons, TIFF, TGA...), and some of them
// allocate lengths read from the file as given (an icon's 2 GB entry from 700 bytes), so they are
// never handed outside bytes.
QByteArray photoFormat(const QByteArray &data);

// image itself when it fits box, else scaled down smoothly to fit it. A decode comes out at the
// size asked for unless the file's header misstates its size (a BMP's can), and then this keeps
// the promise that a decode fits the size it was asked for.
QImage boundedTo(const QImage &image, const QSize &box);

// The one decode path for a photo's bytes (a whole file's, from anywhere): Qt's image reader, held
// to the formats photos come in and turning the photo upright, and handed nothing out of bounds:
// empty data, more scans than any photo has, a PNG chunk declared longer than the file, a format
// no photo comes in. Every decode of outside bytes goes through one; it touches no file system.
class PhotoReader
{
public:
    explicit PhotoReader(const QByteArray &data);
    PhotoReader(const PhotoReader &) = delete;
    PhotoReader &operator=(const PhotoReader &) = delete;

    // Whether the data is within bounds; nothing is read from it otherwise.
    bool isValid() const { return m_valid; }

    // From the header: the photo's size as its pixels are stored (empty when the format tells
    // none before reading), and how the reader turns them upright.
    QSize storedSize();
    QImageIOHandler::Transformations transformation();

    // The whole photo fitted into box, upright; null when it cannot be decoded.
    QImage readFitted(const QSize &box);

    // The stored pixels of storedRect, scaled to outputSize (upright), then turned upright; null
    // when they cannot be decoded.
    QImage readRegion(const QRect &storedRect, const QSize &outputSize);

private:
    QByteArray m_bytes; // QBuffer wants a QByteArray it may point at for its whole life
    QBuffer m_buffer;
    QImageReader m_reader;
    bool m_valid = false;
};

// Decodes image data (a whole file's bytes) fitted into size, upright; a null image when the data
// cannot be decoded or holds more scans than any photo has.
QImage decodeScaled(const QByteArray &data, const QSize &size);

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
    // A picture a decode still running handed out (a progressive photo's scans so far, at the
    // decode's scale): shown in the photo's place until the decode ends, never zoomed.
    bool early = false;
};

FittedPhoto decodeFitted(const QByteArray &data, const QSize &deviceArea);

// decodeFitted's decode, or, when that gives nothing for a photo whose header reads (its scaled
// pixels would pass the image allocation limit, or its decode the decoder's memory ceiling), a
// rougher one fitted in its place: its DC scans alone, libjpeg's 1/8 decode, or at last its
// embedded EXIF thumbnail, scaled up. The size is the photo's own all the same, so the window
// places it as the photo; null only when none of these can be had. (libjpeg holds a progressive
// photo's coefficients whole for its DC scans too, so past the memory ceiling only the EXIF
// thumbnail is left of those.)
FittedPhoto decodeFittedOrRough(const QByteArray &data, const QSize &deviceArea);
