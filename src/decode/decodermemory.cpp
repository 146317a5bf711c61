// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/decodermemory.h"

#include "decode/inputlimits.h"

#include <QByteArray>

void limitDecoderMemory()
{
    // An empty one is no ceiling: libjpeg reads no number from it.
    if (qEnvironmentVariableIsEmpty("JPEGMEM"))
        qputenv("JPEGMEM", Limits::DecoderMemoryLimit);
}

qint64 decoderMemoryLimitBytes()
{
    // The figure libjpeg reads from JPEGMEM: a number of megabytes followed by "M".
    const QByteArray limit(Limits::DecoderMemoryLimit);
    return limit.chopped(1).toLongLong() * 1024 * 1024;
}
