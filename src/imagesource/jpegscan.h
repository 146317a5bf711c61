#pragma once

#include <QByteArray>

// The number of scans (start-of-scan markers) in JPEG data, counted up to the end-of-image marker;
// 0 for data that does not start like a JPEG file.
int jpegScanCount(const QByteArray &data);
