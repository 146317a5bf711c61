// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// The size an image of imageSize takes when fitted into bounds with its aspect ratio kept; it may
// be larger or smaller than imageSize, and keeps at least one pixel each way.
QSize fittedSize(const QSize &imageSize, const QSize &bounds);

// Caps libjpeg's working memory for the whole process, unless the user set a cap of their own.
void limitDecoderMemory();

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

// Decodes image data (a whole file's bytes) fitted into size, upright; a null image when the data
// cannot be decoded or holds more scans than any photo has.
QImage decodeScaled(const QByteArray &data, const QSize &size);

// The decoder memory ceiling, in bytes, for code that drives libjpeg itself.
qint64 decoderMemoryLimitBytes();
