// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/exifreader.h"

#include "decode/photoreader.h"
#include "decode/jpegscan.h"
#include "decode/inputlimits.h"
#include "decode/orientation.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

namespace {

constexpr quint16 OrientationTag = 0x0112;
constexpr quint16 ThumbnailOffsetTag = 0x0201;
constexpr quint16 ThumbnailLengthTag = 0x0202;
constexpr quint16 ShortType = 3;
constexpr quint16 LongType = 4;
constexpr qint64 EntrySize = 12;

// A TIFF structure inside the EXIF segment: every read is checked against its bounds, so a wrong
// offset or count costs the entry, never a read outside it.
class Tiff
{
public:
    Tiff(const unsigned char *bytes, qint64 size, bool bigEndian)
        : m_bytes(bytes)
        , m_size(size)
        , m_bigEndian(bigEndian)
    {
    }

    bool fits(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }

    quint16 u16(qint64 offset) const
    {
        if (!fits(offset, 2))
            return 0;
        const unsigned char *p = m_bytes + offset;
        return m_bigEndian ? quint16((p[0] << 8) | p[1]) : quint16((p[1] << 8) | p[0]);
    }

    quint32 u32(qint64 offset) const
    {
        if (!fits(offset, 4))
            return 0;
        const unsigned char *p = m_bytes + offset;
        return m_bigEndian
                ? (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]
                : (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
    }

    // Whether an IFD at offset lies wholly inside: its count, its entries and the next link.
    bool ifdFits(qint64 offset) const
    {
        return fits(offset, 2) && fits(offset + 2, qint64(u16(offset)) * EntrySize + 4);
    }

    // The value of a tag holding one SHORT or LONG in the IFD at offset, or -1.
    qint64 value(qint64 ifd, quint16 tag, bool longAllowed) const
    {
        const int count = u16(ifd);
        for (int i = 0; i < count; ++i) {
            const qint64 entry = ifd + 2 + i * EntrySize;
            if (u16(entry) != tag || u32(entry + 4) != 1)
                continue;
            const quint16 type = u16(entry + 2);
            if (type == ShortType)
                return u16(entry + 8);
            if (type == LongType && longAllowed)
                return u32(entry + 8);
            return -1;
        }
        return -1;
    }

    qint64 nextIfd(qint64 ifd) const { return u32(ifd + 2 + qint64(u16(ifd)) * EntrySize); }

private:
    const unsigned char *m_bytes;
    qint64 m_size;
    bool m_bigEndian;
};

// The bounds of the first EXIF APP1 segment's TIFF structure in the data: its offset, and its size
// as the segment declares it, cut where the data ends. False when there is none before the scans.
bool findExifTiff(const QByteArray &jpeg, qint64 *start, qint64 *size)
{
    static const char exifId[] = {'E', 'x', 'i', 'f', 0, 0};
    JpegSegmentWalk walk(jpeg, JpegSegmentWalk::Rule::Headers);
    JpegSegment segment;
    while (walk.next(&segment) && segment.marker != JpegMarker::StartOfScan) {
        if (segment.marker == JpegMarker::App1 && segment.payloadSize >= qsizetype(sizeof exifId)
            && std::memcmp(jpeg.constData() + segment.payload, exifId, sizeof exifId) == 0) {
            *start = segment.payload + qint64(sizeof exifId);
            *size = segment.payloadSize - qint64(sizeof exifId);
            return true;
        }
    }
    return false;
}

} // namespace

ExifInfo readExif(const QByteArray &jpeg)
{
    ExifInfo info;
    qint64 start = 0, size = 0;
    if (!findExifTiff(jpeg, &start, &size) || size < 8)
        return info;

    const auto *bytes = reinterpret_cast<const unsigned char *>(jpeg.constData()) + start;
    bool bigEndian;
    if (bytes[0] == 'I' && bytes[1] == 'I')
        bigEndian = false;
    else if (bytes[0] == 'M' && bytes[1] == 'M')
        bigEndian = true;
    else
        return info;
    const Tiff tiff(bytes, size, bigEndian);
    if (tiff.u16(2) != 42)
        return info;

    const qint64 ifd0 = tiff.u32(4);
    if (!tiff.ifdFits(ifd0))
        return info;
    const qint64 orientation = tiff.value(ifd0, OrientationTag, false);
    if (orientation >= 1 && orientation <= 8)
        info.orientation = int(orientation);

    // IFD1 is the one link followed; one back to IFD0 would read IFD0's entries as the thumbnail's.
    const qint64 ifd1 = tiff.nextIfd(ifd0);
    if (ifd1 == 0 || ifd1 == ifd0 || !tiff.ifdFits(ifd1))
        return info;
    const qint64 offset = tiff.value(ifd1, ThumbnailOffsetTag, true);
    const qint64 length = tiff.value(ifd1, ThumbnailLengthTag, true);
    if (offset <= 0 || length < 4 || !tiff.fits(offset, length))
        return info;
    if (bytes[offset] != 0xff || bytes[offset + 1] != 0xd8)
        return info;
    info.thumbnailOffset = qsizetype(start + offset);
    info.thumbnailLength = qsizetype(length);
    return info;
}

bool aspectMatches(const QSize &size, const QSize &reference)
{
    if (size.isEmpty() || reference.isEmpty())
        return false;
    const double aspect = double(size.width()) / size.height();
    const double wanted = double(reference.width()) / reference.height();
    if (qAbs(aspect - wanted) <= 0.02 * wanted)
        return true;
    // A small image's short side is rounded to whole pixels: 1 px on 90 is already 1.1 %, on a
    // sliver far more.
    const double height = double(size.width()) * reference.height() / reference.width();
    const double width = double(size.height()) * reference.width() / reference.height();
    return qAbs(height - size.height()) <= 1.0 || qAbs(width - size.width()) <= 1.0;
}

QRect withoutBlackBars(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // JPEG rounding and ringing leave a black bar's pixels a little above zero.
    auto dark = [&rgb](int x, int y) {
        const QRgb c = reinterpret_cast<const QRgb *>(rgb.constScanLine(y))[x];
        return qMax(qRed(c), qMax(qGreen(c), qBlue(c))) <= 40;
    };
    auto darkRow = [&](int y, int left, int right) {
        for (int x = left; x <= right; ++x) {
            if (!dark(x, y))
                return false;
        }
        return true;
    };
    auto darkColumn = [&](int x, int top, int bottom) {
        for (int y = top; y <= bottom; ++y) {
            if (!dark(x, y))
                return false;
        }
        return true;
    };

    int top = 0, bottom = rgb.height() - 1, left = 0, right = rgb.width() - 1;
    while (top <= bottom && darkRow(top, left, right))
        ++top;
    if (top > bottom)
        return rgb.rect(); // all dark: a night photo, not bars
    while (darkRow(bottom, left, right))
        --bottom;
    while (left <= right && darkColumn(left, top, bottom))
        ++left;
    while (darkColumn(right, top, bottom))
        --right;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage embeddedThumbnail(const QByteArray &jpeg, const QSize &box)
{
    if (box.isEmpty())
        return {};
    const ExifInfo exif = readExif(jpeg);
    if (exif.thumbnailOffset < 0)
        return {};
    const QSize stored = jpegFrameSize(jpeg);
    if (stored.isEmpty())
        return {};
    const QImageIOHandler::Transformations turn = exifTransformation(exif.orientation);
    const QSize photo = uprightSize(stored, turn);
    const QSize wanted = fittedSize(photo, box);

    const QByteArray bytes = jpeg.mid(exif.thumbnailOffset, exif.thumbnailLength);
    // The thumbnail is inside a 64 KB segment, but its header may claim any size.
    const QSize thumbnailSize = jpegFrameSize(bytes);
    if (thumbnailSize.isEmpty() || thumbnailSize.width() > 1024 || thumbnailSize.height() > 1024
        || jpegScanCount(bytes) > Limits::MaxScans)
        return {};
    // Too small before it is even decoded: no crop makes it larger.
    const QSize thumbnailUpright = uprightSize(thumbnailSize, turn);
    if (thumbnailUpright.width() < wanted.width() || thumbnailUpright.height() < wanted.height())
        return {};

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The thumbnail is turned with the photo's orientation, not with any tag of its own.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = uprightImage(image, exif.orientation);

    if (!aspectMatches(image.size(), photo)) {
        const QRect picture = withoutBlackBars(image);
        if (picture == image.rect() || !aspectMatches(picture.size(), photo))
            return {};
        image = image.copy(picture);
    }
    if (image.width() < wanted.width() || image.height() < wanted.height())
        return {};
    if (image.size() != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}
