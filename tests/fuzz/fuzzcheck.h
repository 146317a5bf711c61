// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken promise of a reader is a finding like a crash: it aborts, so the fuzzer keeps the input
// and the regression runner fails on it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: contract broken: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace FuzzSupport {

// The fuzzer's bytes without a copy; the readers take them as a QByteArray.
inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Whether image is null, or has at least one pixel each way and fits inside box.
inline bool nullOrWithin(const QImage &image, const QSize &box)
{
    if (image.isNull())
        return true;
    return image.width() >= 1 && image.height() >= 1 && image.width() <= box.width()
            && image.height() <= box.height();
}

// A box picked by the input's bytes, so odd boxes (a sliver, a portrait screen) are tried too
// while the input itself stays a whole, unchanged file.
inline QSize boxFor(const QByteArray &bytes)
{
    static const QSize boxes[]
            = {{800, 480}, {480, 800}, {1920, 1080}, {1, 1}, {3, 2000}, {257, 31}};
    const size_t pick = qHash(bytes) % (sizeof boxes / sizeof boxes[0]);
    return boxes[pick];
}

} // namespace FuzzSupport
