// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/coefficientcache.h"

#include "decode/decodecounts.h"
#include "decode/decodermemory.h"
#include "decode/exifreader.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/libjpegdecoder.h"
#include "decode/mappedimage.h"
#include "decode/orientation.h"
#include "decode/parallelbands.h"

#include <QImageReader>
#include <QTransform>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
std::atomic<int> heldCount {0};
} // namespace

struct CoefficientCache::Held : LibjpegDecoder
{
    QByteArray data; // what the decompressor's source points into
    jvirt_barray_ptr *coefficients = nullptr;
    // Every block row of every component, taken once after the read: the bands read their blocks
    // through these from several threads, and libjpeg's own access to the arrays (which may zero
    // a row of a file cut short on its first use) is never made from two at once.
    std::vector<JBLOCKROW> blockRows[MAX_COMPONENTS];
    int orientation = 1;

    Held() { heldCount.fetch_add(1); }
    ~Held() { heldCount.fetch_sub(1); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

namespace {

// A band is at least this many block rows of the photo's iMCUs, or the rows shared at its edges
// cost more than the threads win.
constexpr int MinimumBandMcuRows = 8;

// A compressor writing into memory, for the blocks of one band.
struct Encoder
{
    jpeg_compress_struct info {};
    LibjpegErrors errors {};
    bool created = false;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;

    ~Encoder()
    {
        if (created)
            jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

// Reads every scan of data into held's coefficients; false when the data does not suit. Called
// with held->errors.jump set.
bool readCoefficients(CoefficientCache::Held *held)
{
    jpeg_decompress_struct &info = held->info;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !info.progressive_mode)
        return false;
    const bool colour = info.num_components == 3
            && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
    const bool grey = info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE;
    if ((!colour && !grey) || coefficientBytes(info) > decoderMemoryLimitBytes())
        return false;
    held->orientation = readExif(held->data).orientation;
    held->coefficients = jpeg_read_coefficients(&info);
    if (!held->coefficients)
        return false;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        const int v = component.v_samp_factor;
        // The decoder's arrays are whole iMCUs, so the crop's blocks are all there.
        const int rows = (int(component.height_in_blocks) + v - 1) / v * v;
        held->blockRows[c].reserve(size_t(rows));
        for (int row = 0; row < rows; ++row) {
            held->blockRows[c].push_back(info.mem->access_virt_barray(
                    reinterpret_cast<j_common_ptr>(&info), held->coefficients[c], JDIMENSION(row),
                    1, FALSE)[0]);
        }
    }
    DecodeCounts::countWholeDecode();
    return true;
}

// The blocks under the stored pixels of crop (whole iMCUs), written as a baseline JPEG into
// encoder's buffer. Reads held through its block rows alone. Called with encoder->errors.jump set.
void writeBlocks(CoefficientCache::Held *held, Encoder *encoder, const QRect &crop, int mcuWidth,
                 int mcuHeight)
{
    jpeg_decompress_struct &source = held->info;
    jpeg_compress_struct &info = encoder->info;
    info.err = jumpingErrors(&encoder->errors);
    jpeg_create_compress(&info);
    encoder->created = true;
    info.mem->max_memory_to_use = long(decoderMemoryLimitBytes());
    jpeg_mem_dest(&info, &encoder->buffer, &encoder->size);
    // Reads the source's tables and frame, and writes nothing into it.
    jpeg_copy_critical_parameters(&source, &info);
    info.image_width = JDIMENSION(crop.width());
    info.image_height = JDIMENSION(crop.height());
    info.optimize_coding = FALSE;

    const int columns = (crop.width() + mcuWidth - 1) / mcuWidth;
    const int rows = (crop.height() + mcuHeight - 1) / mcuHeight;
    const int firstColumn = crop.left() / mcuWidth, firstRow = crop.top() / mcuHeight;
    jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
    for (int c = 0; c < source.num_components; ++c) {
        const jpeg_component_info &component = source.comp_info[c];
        arrays[c] = info.mem->request_virt_barray(
                reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE,
                JDIMENSION(columns * component.h_samp_factor),
                JDIMENSION(rows * component.v_samp_factor), JDIMENSION(component.v_samp_factor));
    }
    info.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&info));
    for (int c = 0; c < source.num_components; ++c) {
        const jpeg_component_info &component = source.comp_info[c];
        const int h = component.h_samp_factor, v = component.v_samp_factor;
        const std::vector<JBLOCKROW> &from = held->blockRows[c];
        const int sourceColumns = (int(component.width_in_blocks) + h - 1) / h * h;
        const int across = qMin(columns * h, sourceColumns - firstColumn * h);
        for (int row = 0; row < rows * v && size_t(firstRow * v + row) < from.size(); ++row) {
            JBLOCKARRAY to = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                                          arrays[c], JDIMENSION(row), 1, TRUE);
            std::memcpy(to[0], from[size_t(firstRow * v + row)] + firstColumn * h,
                        size_t(across) * sizeof(JBLOCK));
        }
    }
    jpeg_write_coefficients(&info, arrays);
    jpeg_finish_compress(&info);
}

// writeBlocks, false when libjpeg refuses.
bool encodeBand(CoefficientCache::Held *held, Encoder *encoder, const QRect &crop, int mcuWidth,
                int mcuHeight)
{
    if (setjmp(encoder->errors.jump))
        return false;
    writeBlocks(held, encoder, crop, mcuWidth, mcuHeight);
    return true;
}

int floorScaled(int pixels, int n)
{
    return pixels * n / 8;
}

} // namespace

CoefficientCache::CoefficientCache() = default;
CoefficientCache::~CoefficientCache() = default;

int CoefficientCache::photosHeld()
{
    return heldCount.load();
}

bool CoefficientCache::holds() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return held != nullptr;
}

QImage CoefficientCache::decodeRegion(const QByteArray &data, const QRect &region,
                                      const QSize &outputSize, const StillWanted &wanted)
{
    if (data.isEmpty() || region.isEmpty() || outputSize.isEmpty())
        return {};
    if (qint64(outputSize.width()) * outputSize.height() * 4
        > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return {};
    std::shared_ptr<Held> kept;
    std::shared_ptr<Held> old;
    {
        std::unique_lock<std::mutex> guard(lock);
        readEnded.wait(guard, [this] { return !reading; });
        if (held && held->data.constData() == data.constData() && held->data.size() == data.size())
            kept = held;
        else
            reading = true;
        // One photo's at a time: the old ones go before the new ones are read, outside the lock.
        if (!kept)
            old = std::move(held);
    }
    if (!kept) {
        old.reset();
        kept = readHeld(data);
        {
            const std::lock_guard<std::mutex> guard(lock);
            held = kept;
            reading = false;
        }
        readEnded.notify_all();
        if (!kept)
            return {};
    }

    const jpeg_decompress_struct &info = kept->info;
    const QSize stored(int(info.image_width), int(info.image_height));
    const QImageIOHandler::Transformations turn = exifTransformation(kept->orientation);
    if ((region & QRect(QPoint(0, 0), uprightSize(stored, turn))) != region)
        return {};
    const QRect storedRegion
            = storedToUpright(stored, turn).inverted().mapRect(QRectF(region)).toAlignedRect()
            & QRect(QPoint(0, 0), stored);
    const QSize storedOutput = uprightSize(outputSize, turn);

    const int n = regionScale(storedRegion.size(), storedOutput);

    // Whole iMCUs, and one more at either side, so the upsampled chroma at the region's edges has
    // its neighbours.
    const int mcuWidth = 8 * info.max_h_samp_factor, mcuHeight = 8 * info.max_v_samp_factor;
    const int cropLeft = qMax(0, storedRegion.left() / mcuWidth - 1) * mcuWidth;
    const int cropRight = qMin(stored.width(), (storedRegion.right() / mcuWidth + 2) * mcuWidth);
    // The region at n/8, in the coordinates of the whole photo at that scale; the crop's edges
    // are whole blocks, so they fall on whole pixels there.
    const int left = floorScaled(storedRegion.left(), n);
    const int right = ceilScaled(storedRegion.right() + 1, n);
    const int top = floorScaled(storedRegion.top(), n);
    const int bottom = ceilScaled(storedRegion.bottom() + 1, n);
    // A part in view is tens of MB, freed as soon as the next one shows: a mapping of its own.
    QImage rows = imageWithOwnMapping(QSize(right - left, bottom - top), QImage::Format_RGB32);
    if (rows.isNull())
        return {};
    uchar *bits = rows.bits(); // detached here, once, before the bands write into it
    const qsizetype stride = rows.bytesPerLine();

    // Bands of whole iMCU rows of the stored region, the first and last cut at its edges.
    const int firstMcuRow = storedRegion.top() / mcuHeight;
    const int mcuRows = storedRegion.bottom() / mcuHeight + 1 - firstMcuRow;
    const int count = qMin(mcuRows, bandCountFor(mcuRows, MinimumBandMcuRows));
    std::atomic<bool> failed {false};
    Held *source = kept.get();
    runBandsOnPool(count, [&](int band) {
        // A part no longer wanted (the view moved on) gives its threads to the next one.
        if (failed || (wanted && !wanted())) {
            failed = true;
            return;
        }
        const int fromMcu = firstMcuRow + mcuRows * band / count;
        const int toMcu = firstMcuRow + mcuRows * (band + 1) / count;
        const int from = band == 0 ? storedRegion.top() : fromMcu * mcuHeight;
        const int to = band == count - 1 ? storedRegion.bottom() + 1 : toMcu * mcuHeight;
        const int cropTop = qMax(0, fromMcu - 1) * mcuHeight;
        const int cropBottom = qMin(stored.height(), (toMcu + 1) * mcuHeight);
        const QRect crop(QPoint(cropLeft, cropTop), QPoint(cropRight - 1, cropBottom - 1));
        const int first = band == 0 ? top : floorScaled(from, n);
        const int last = band == count - 1 ? bottom : floorScaled(to, n);
        const JpegRowsInto out {n,
                                first - floorScaled(cropTop, n),
                                last - first,
                                left - floorScaled(cropLeft, n),
                                right - left,
                                bits,
                                stride,
                                first - top};
        auto encoder = std::make_unique<Encoder>();
        if (!encodeBand(source, encoder.get(), crop, mcuWidth, mcuHeight)
            || !decodeJpegRowsInto(encoder->buffer, qint64(encoder->size), out)) {
            failed = true;
            return;
        }
        DecodeCounts::countRegionPixels(quint64(ceilScaled(crop.width(), n))
                                        * quint64(out.skip + out.count));
    });
    if (failed)
        return {};
    const QImage upright = uprightImage(rows, kept->orientation);
    if (upright.size() == outputSize)
        return upright;
    return upright.scaled(outputSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::shared_ptr<CoefficientCache::Held> CoefficientCache::readHeld(const QByteArray &data)
{
    if (jpegScanCount(data) > Limits::MaxScans)
        return {};
    const QSize frame = jpegFrameSize(data);
    if (!frame.isValid() || !jpegDataCanHold(data, frame))
        return {};
    auto fresh = std::make_shared<Held>();
    fresh->data = data;
    if (setjmp(fresh->errors.jump))
        return {};
    fresh->create(reinterpret_cast<const unsigned char *>(fresh->data.constData()),
                  fresh->data.size());
    if (!readCoefficients(fresh.get()))
        return {};
    return fresh;
}
