#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// The size an image of imageSize takes when fitted into bounds with its aspect ratio kept; it may
// be larger or smaller than imageSize, and keeps at least one pixel each way.
QSize fittedSize(const QSize &imageSize, const QSize &bounds);

// Caps libjpeg's working memory for the whole process, unless the user set a cap of their own.
void limitDecoderMemory();

// Decodes image data (a whole file's bytes) fitted into size, upright; a null image when the data
// cannot be decoded or holds more scans than any photo has.
QImage decodeScaled(const QByteArray &data, const QSize &size);

// The decoder memory ceiling, in bytes, for code that drives libjpeg itself.
qint64 decoderMemoryLimitBytes();
