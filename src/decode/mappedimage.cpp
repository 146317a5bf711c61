// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/mappedimage.h"

#include "decode/memoryrelease.h"

#include <limits>

#ifdef Q_OS_UNIX
#    include <sys/mman.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Gives a big image's pixels an anonymous mapping that lives as long as the image data does. The
// address and length travel with the QImage as its cleanup argument, and unmap releases both the
// pixels and this record when the last copy goes. Small images, and systems other than Unix, get
// an ordinary QImage.
struct Mapping
{
    void *address;
    size_t bytes;
};

void unmap(void *info)
{
    const auto *mapping = static_cast<Mapping *>(info);
    munmap(mapping->address, mapping->bytes);
    delete mapping;
}
#endif

} // namespace

QImage imageWithOwnMapping(const QSize &size, QImage::Format format)
{
    if (size.isEmpty())
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // QImage's own rows: whole 32-bit words.
    const qint64 bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    // A format without a pixel depth also ends up here, and QImage judges it.
    if (depth <= 0 || bytesPerLine > std::numeric_limits<int>::max()
        || bytes < MemoryRelease::BigBufferBytes)
        return QImage(size, format);
#ifdef Q_OS_UNIX
    void *address = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return {};
    auto *mapping = new Mapping {address, size_t(bytes)};
    QImage image(static_cast<uchar *>(address), size.width(), size.height(),
                 qsizetype(bytesPerLine), format, unmap, mapping);
    // A null image has not taken the mapping over, so it is released here.
    if (image.isNull())
        unmap(mapping);
    return image;
#else
    return QImage(size, format);
#endif
}
