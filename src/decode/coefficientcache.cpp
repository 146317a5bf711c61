// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/coefficientcache.h"

#include "decode/decodecounts.h"
#include "decode/decodermemory.h"
#include "decode/exifreader.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/libjpegdecoder.h"
#include "decode/orientation.h"
#include "decode/regiondecoder.h"

#include <QImageReader>
#include <QTransform>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<int> heldCount {0};
} // namespace

struct CoefficientCache::Held : LibjpegDecoder
{
    QByteArray data; // what the decompressor's source points into
    jvirt_barray_ptr *coefficients = nullptr;
    int orientation = 1;

    Held() { heldCount.fetch_add(1); }
    ~Held() { heldCount.fetch_sub(1); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

namespace {

// A compressor writing into memory, for the blocks of one region.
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
    DecodeCounts::countWholeDecode();
    return true;
}

// The blocks under the stored pixels of crop (whole iMCUs), written as a baseline JPEG into
// encoder's buffer. Called with encoder->errors.jump and the held decoder's jump set.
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
        // The decoder's arrays are whole iMCUs too, so the crop's blocks are all there.
        const int sourceColumns = (int(component.width_in_blocks) + h - 1) / h * h;
        const int sourceRows = (int(component.height_in_blocks) + v - 1) / v * v;
        const int across = qMin(columns * h, sourceColumns - firstColumn * h);
        for (int row = 0; row < rows * v && firstRow * v + row < sourceRows; ++row) {
            JBLOCKARRAY from = source.mem->access_virt_barray(
                    reinterpret_cast<j_common_ptr>(&source), held->coefficients[c],
                    JDIMENSION(firstRow * v + row), 1, FALSE);
            JBLOCKARRAY to = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                                          arrays[c], JDIMENSION(row), 1, TRUE);
            std::memcpy(to[0], from[0] + firstColumn * h, size_t(across) * sizeof(JBLOCK));
        }
    }
    jpeg_write_coefficients(&info, arrays);
    jpeg_finish_compress(&info);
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
                                      const QSize &outputSize)
{
    if (data.isEmpty() || region.isEmpty() || outputSize.isEmpty())
        return {};
    if (qint64(outputSize.width()) * outputSize.height() * 4
        > qint64(QImageReader::allocationLimit()) * 1024 * 1024)
        return {};
    const std::lock_guard<std::mutex> guard(lock);
    if (!held || held->data.constData() != data.constData() || held->data.size() != data.size()) {
        // One photo's at a time: the old ones go before the new ones are read.
        held.reset();
        if (jpegScanCount(data) > Limits::MaxScans)
            return {};
        const QSize frame = jpegFrameSize(data);
        if (!frame.isValid() || !jpegDataCanHold(data, frame))
            return {};
        auto reading = std::make_unique<Held>();
        reading->data = data;
        if (setjmp(reading->errors.jump))
            return {};
        reading->create(reinterpret_cast<const unsigned char *>(reading->data.constData()),
                        reading->data.size());
        if (!readCoefficients(reading.get()))
            return {};
        held = std::move(reading);
    }

    const jpeg_decompress_struct &info = held->info;
    const QSize stored(int(info.image_width), int(info.image_height));
    const QImageIOHandler::Transformations turn = exifTransformation(held->orientation);
    if ((region & QRect(QPoint(0, 0), uprightSize(stored, turn))) != region)
        return {};
    const QRect storedRegion
            = storedToUpright(stored, turn).inverted().mapRect(QRectF(region)).toAlignedRect()
            & QRect(QPoint(0, 0), stored);

    // Whole iMCUs, and one more on every side, so the upsampled chroma at the region's edges has
    // its neighbours.
    const int mcuWidth = 8 * info.max_h_samp_factor, mcuHeight = 8 * info.max_v_samp_factor;
    const int left = qMax(0, storedRegion.left() / mcuWidth - 1) * mcuWidth;
    const int top = qMax(0, storedRegion.top() / mcuHeight - 1) * mcuHeight;
    const int right = qMin(stored.width(), (storedRegion.right() / mcuWidth + 2) * mcuWidth);
    const int bottom = qMin(stored.height(), (storedRegion.bottom() / mcuHeight + 2) * mcuHeight);
    const QRect crop(QPoint(left, top), QPoint(right - 1, bottom - 1));

    auto encoder = std::make_unique<Encoder>();
    if (setjmp(encoder->errors.jump))
        return {};
    // The decoder's arrays are read while the blocks are copied: its errors land here too.
    if (setjmp(held->errors.jump)) {
        held.reset();
        return {};
    }
    writeBlocks(held.get(), encoder.get(), crop, mcuWidth, mcuHeight);
    const QByteArray blocks = QByteArray::fromRawData(
            reinterpret_cast<const char *>(encoder->buffer), qsizetype(encoder->size));
    const QImage part = decodeStoredJpegRegion(blocks, storedRegion.translated(-crop.topLeft()),
                                               uprightSize(outputSize, turn));
    return part.isNull() ? part : uprightImage(part, held->orientation);
}
