#pragma once

#include <QByteArray>
#include <QSize>

// The number of scans (start-of-scan markers) in JPEG data, counted up to the end-of-image marker;
// 0 for data that does not start like a JPEG file.
int jpegScanCount(const QByteArray &data);

// The image size a JPEG file's frame header declares, as stored (before any EXIF turn); an
// invalid size when no frame header comes before the first scan or the data ends first.
QSize jpegFrameSize(const QByteArray &data);
