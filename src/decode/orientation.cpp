// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/orientation.h"

QImageIOHandler::Transformations exifTransformation(int orientation)
{
    // By EXIF orientation: 1 is as stored, 2 mirrored, 3 turned half round, 4 flipped; 5, 6, 7
    // and 8 are 4, 1, 2 and 3 followed by a quarter turn clockwise.
    static constexpr QImageIOHandler::Transformation Turns[] = {
            QImageIOHandler::TransformationNone,
            QImageIOHandler::TransformationMirror,
            QImageIOHandler::TransformationRotate180,
            QImageIOHandler::TransformationFlip,
            QImageIOHandler::TransformationFlipAndRotate90,
            QImageIOHandler::TransformationRotate90,
            QImageIOHandler::TransformationMirrorAndRotate90,
            QImageIOHandler::TransformationRotate270,
    };
    if (orientation < 1 || orientation > 8)
        return QImageIOHandler::TransformationNone;
    return Turns[orientation - 1];
}

QSize uprightSize(const QSize &stored, QImageIOHandler::Transformations transformation)
{
    return transformation & QImageIOHandler::TransformationRotate90 ? stored.transposed() : stored;
}

QTransform storedToUpright(const QSize &storedSize, QImageIOHandler::Transformations transformation)
{
    const qreal w = storedSize.width();
    const qreal h = storedSize.height();
    // QTransform composes left to right: the first step applied to a point comes first.
    QTransform t;
    if (transformation & QImageIOHandler::TransformationMirror)
        t *= QTransform(-1, 0, 0, 1, w, 0);
    if (transformation & QImageIOHandler::TransformationFlip)
        t *= QTransform(1, 0, 0, -1, 0, h);
    if (transformation & QImageIOHandler::TransformationRotate90) {
        // A quarter turn clockwise: (x, y) goes to (h - y, x).
        t *= QTransform(0, 1, -1, 0, h, 0);
    }
    return t;
}

QImage uprightImage(const QImage &stored, int orientation)
{
    const QImageIOHandler::Transformations transformation = exifTransformation(orientation);
    // Mirror and flip with a quarter turn are a turn the other way: one step instead of three.
    if (transformation == QImageIOHandler::TransformationRotate270)
        return stored.transformed(QTransform().rotate(270));
    const QImage mirrored = stored.mirrored(transformation & QImageIOHandler::TransformationMirror,
                                            transformation & QImageIOHandler::TransformationFlip);
    if (transformation & QImageIOHandler::TransformationRotate90)
        return mirrored.transformed(QTransform().rotate(90));
    return mirrored;
}
