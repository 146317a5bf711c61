// A photo's embedded EXIF thumbnail stands in for decoding the photo when it is good enough.
#include "fuzzcheck.h"

#include "browser/mainwindow.h"
#include "imagesource/exifreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const bool hasThumbnail = readExif(bytes).thumbnailOffset >= 0;

    for (const QSize &box : {MainWindow::ThumbnailSize, FuzzSupport::boxFor(bytes)}) {
        const QImage image = embeddedThumbnail(bytes, box);
        FUZZ_CHECK(FuzzSupport::nullOrWithin(image, box));
        if (!hasThumbnail)
            FUZZ_CHECK(image.isNull());
    }
    return 0;
}
