// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/restartfitted.h"

#include "decode/areascale.h"
#include "decode/decodecounts.h"
#include "decode/exifreader.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/libjpegdecoder.h"
#include "decode/orientation.h"
#include "decode/parallelbands.h"
#include "decode/photoreader.h"
#include "decode/restartmarkers.h"

#include <QImageReader>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A band is at least this many MCU rows, or the rows decoded twice at its edges cost more than
// the threads win.
constexpr int MinimumBandMcuRows = 8;

} // namespace

QImage decodeRestartBandsFitted(const QByteArray &data, const QSize &box, QSize *full)
{
    if (data.isEmpty() || box.isEmpty())
        return {};
    // The headers first: a photo without restart markers (most) is refused before its whole
    // data is walked again for its scans.
    const RestartLayout layout = readRestartLayout(data);
    if (!layout.isValid() || jpegScanCount(data) > Limits::MaxScans)
        return {};
    const QSize stored(layout.width, layout.height);
    if (!jpegDataCanHold(data, stored))
        return {};
    const int orientation = readExif(data).orientation;
    const QImageIOHandler::Transformations turn = exifTransformation(orientation);
    const QSize upright = uprightSize(stored, turn);
    const QSize shown = fittedSize(upright, box);
    const QSize target = uprightSize(shown, turn);
    // The smallest n/8 that still covers the fitted size; an enlarged photo is decoded at full
    // size and scaled up after.
    int n = 1;
    while (n < 8
           && (ceilScaled(stored.width(), n) < target.width()
               || ceilScaled(stored.height(), n) < target.height()))
        ++n;
    const int width = ceilScaled(stored.width(), n), height = ceilScaled(stored.height(), n);
    if (qint64(width) * height * 4 > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    uchar *bits = image.bits(); // detached here, once, before the bands write into it
    const qsizetype stride = image.bytesPerLine();

    // Shrunk to the fitted size band by band, each band's rows on its own thread while they are
    // warm; an output row whose source rows two bands share is made once both are done.
    std::optional<AreaScale> shrink;
    QImage fitted;
    uchar *fittedBits = nullptr;
    if (target != image.size() && target.width() <= width && target.height() <= height) {
        shrink.emplace(image.size(), target);
        fitted = QImage(target, QImage::Format_RGB32);
        if (fitted.isNull())
            return {};
        fittedBits = fitted.bits();
    }
    const qsizetype fittedStride = fitted.bytesPerLine();

    const int groups = layout.groups();
    const int groupHeight = layout.rowsPerGroup * layout.mcuHeight; // stored pixel rows
    const int count = qMin(groups, bandCountFor(layout.mcuRows, MinimumBandMcuRows));
    std::atomic<bool> failed {false};
    std::vector<std::pair<int, int>> shrunk(size_t(qMax(0, count)), {0, 0});
    DecodeCounts::countWholeDecode();
    runBandsOnPool(count, [&](int band) {
        const int first = groups * band / count, last = groups * (band + 1) / count;
        // A group more at either side, for the chroma rows the upsampling reads across the cut.
        const int from = qMax(0, first - 1), to = qMin(groups, last + 1);
        const QByteArray jpeg = bandJpeg(data, layout, from, to);
        // A cut falls on whole blocks, so on whole pixels at any n/8.
        const int top = first * groupHeight * n / 8;
        const int bottom = last == groups ? height : last * groupHeight * n / 8;
        const JpegRowsInto out {
                n, top - from * groupHeight * n / 8, bottom - top, 0, width, bits, stride, top};
        if (jpeg.isEmpty()
            || !decodeJpegRowsInto(reinterpret_cast<const unsigned char *>(jpeg.constData()),
                                   jpeg.size(), out))
            failed = true;
        else if (shrink) {
            const std::pair<int, int> rows = shrink->rowsWithin(top, bottom);
            shrink->scaleRows(bits, stride, fittedBits, fittedStride, rows.first, rows.second);
            shrunk[size_t(band)] = rows;
        }
    });
    if (failed)
        return {};
    if (shrink) {
        int done = 0;
        for (const std::pair<int, int> &rows : shrunk) {
            if (rows.first >= rows.second)
                continue;
            shrink->scaleRows(bits, stride, fittedBits, fittedStride, done, rows.first);
            done = rows.second;
        }
        shrink->scaleRows(bits, stride, fittedBits, fittedStride, done, target.height());
        image = fitted;
    }
    if (full)
        *full = upright;
    const QImage turned = uprightImage(image, orientation);
    if (turned.size() == shown)
        return turned;
    return turned.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
