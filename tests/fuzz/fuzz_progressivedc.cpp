// Progressive photos are thumbnailed from their first scans only, by libjpeg driven directly.
#include "fuzzcheck.h"

#include "imagesource/imageloader.h"
#include "imagesource/jpegscan.h"
#include "imagesource/progressivedc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const bool tooManyScans = jpegScanCount(bytes) > ImageLoader::MaxScans;

    // Small boxes as well as the list's, so photos small enough to fuzz quickly are still at
    // least eight times the box and take the DC path.
    static const QSize boxes[] = {{100, 100}, {16, 16}, {24, 9}, {1, 1}};
    const QSize box = boxes[qHash(bytes) % (sizeof boxes / sizeof boxes[0])];
    const QImage image = decodeProgressiveDc(bytes, box);
    FUZZ_CHECK(FuzzSupport::nullOrWithin(image, box));
    if (tooManyScans)
        FUZZ_CHECK(image.isNull());
    return 0;
}
