// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/backgrounddecoder.h"
#include "decode/coefficientcache.h"
#include "decode/decodermemory.h"
#include "decode/exifreader.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/orientation.h"
#include "decode/photoreader.h"
#include "decode/progressivedc.h"
#include "decode/progressivefitted.h"
#include "decode/regiondecoder.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace TestSupport;

namespace {

// Red rises to the right and green downward, so any turn or mirror of a region shows.
QByteArray gradientJpeg(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 128));
    }
    return jpegOf(image, 100);
}

// The value an environment block ("NAME=value" entries, each ended by a NUL) holds for name.
std::optional<QByteArray> valueIn(const QByteArray &environment, const QByteArray &name)
{
    for (const QByteArray &entry : environment.split('\0')) {
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    }
    return std::nullopt;
}

} // namespace

// Decodes for the photo window from a file's bytes: the fitted photo, and regions of it upright.
class tst_PhotoDecoder : public QObject
{
    Q_OBJECT

private slots:
    void regionIsUprightInEveryOrientation_data();
    void regionIsUprightInEveryOrientation();
    void fittedDecodeKnowsTheUprightSize();
    void regionBeyondTheAllocationLimitOfAWholeDecode();
    void refusesWhatIsOutOfBounds_data();
    void refusesWhatIsOutOfBounds();
    void photoCutShortStillShowsItsRegions();
    void regionDecodesStopAtTheLargestPhotos();

    void pixelsAndCoordinatesTurnAlike_data();
    void pixelsAndCoordinatesTurnAlike();
    void decoderCeilingIsSetBeforeTheProgramRuns();
    void decoderCeilingUnlessTheUserSetOne_data();
    void decoderCeilingUnlessTheUserSetOne();
    void decodesLeaveTheEnvironmentAlone_data();
    void decodesLeaveTheEnvironmentAlone();
    void newerRequestLeavesTheRunningDecodeUnwanted();
    void nextDecodeBeginsOnceTheLastIsReported();
};

void tst_PhotoDecoder::regionIsUprightInEveryOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("output");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("orientation %d, full size", orientation) << orientation << QSize(80, 100);
        QTest::addRow("orientation %d, half size", orientation) << orientation << QSize(40, 50);
    }
}

void tst_PhotoDecoder::regionIsUprightInEveryOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QSize, output);
    const QByteArray data = withOrientation(gradientJpeg(QSize(300, 200)), orientation);
    const PhotoHeader header = readPhotoHeader(data);
    QVERIFY(header.isValid());
    const bool sideways = orientation >= 5;
    QCOMPARE(header.size, sideways ? QSize(200, 300) : QSize(300, 200));

    // The whole photo at full size, as the fitted decode turns it upright, is the reference.
    const QImage whole = decodeScaled(data, header.size);
    QCOMPARE(whole.size(), header.size);
    const QRect region(20, 30, 80, 100); // off centre, so a wrong corner shows
    const QImage expected
            = whole.copy(region).scaled(output, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QImage decoded = decodeRegion(data, region, output);
    QCOMPARE(decoded.size(), output);
    const double difference = meanDifference(decoded, expected);
    QVERIFY2(difference < 6, qPrintable(QString("differs by %1 on average").arg(difference)));
}

void tst_PhotoDecoder::fittedDecodeKnowsTheUprightSize()
{
    const QByteArray data = withOrientation(photoLikeJpeg(QSize(640, 480), false), 6);
    const FittedPhoto photo = decodeFitted(data, QSize(400, 400));
    QCOMPARE(photo.size, QSize(480, 640));
    QCOMPARE(photo.image.size(), QSize(300, 400));
    QCOMPARE(photo.data, data);
}

void tst_PhotoDecoder::regionBeyondTheAllocationLimitOfAWholeDecode()
{
    // 36 MP: more than the reader allocates for one image at full size. A chequerboard of 16-pixel
    // squares, grey, so the fixture itself stays small.
    const QSize size(8000, 4500);
    QImage image(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            line[x] = ((x / 16 + y / 16) % 2) ? 220 : 20;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(QImageWriter(&buffer, "jpeg").write(image));
    image = QImage();
    QVERIFY(qint64(size.width()) * size.height() * 4
            > qint64(QImageReader::allocationLimit()) * 1024 * 1024);

    // At 100 %, an 800 x 480 window's worth from the middle.
    const QRect region(4004, 2008, 800, 480);
    const QImage decoded = decodeRegion(data, region, region.size());
    QCOMPARE(decoded.size(), region.size());
    for (const QPoint &p : {QPoint(0, 0), QPoint(20, 3), QPoint(799, 479), QPoint(400, 250)}) {
        const QPoint at = p + region.topLeft();
        const int expected = ((at.x() / 16 + at.y() / 16) % 2) ? 220 : 20;
        QVERIFY2(qAbs(qGray(decoded.pixel(p)) - expected) < 40,
                 qPrintable(QString("at %1,%2").arg(at.x()).arg(at.y())));
    }
}

void tst_PhotoDecoder::refusesWhatIsOutOfBounds_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QSize>("output");
    const QByteArray photo = photoLikeJpeg(QSize(64, 48), false);
    const QByteArray progressive = photoLikeJpeg(QSize(64, 48), true);
    QTest::newRow("no data") << QByteArray() << QRect(0, 0, 8, 8) << QSize(8, 8);
    QTest::newRow("not a photo") << QByteArray("not a picture") << QRect(0, 0, 8, 8) << QSize(8, 8);
    QTest::newRow("cut short") << photo.left(20) << QRect(0, 0, 8, 8) << QSize(8, 8);
    QTest::newRow("more scans than any photo")
            << withRepeatedScan(progressive, 150) << QRect(0, 0, 8, 8) << QSize(8, 8);
    QTest::newRow("region outside") << photo << QRect(64, 0, 8, 8) << QSize(8, 8);
    QTest::newRow("region partly outside") << photo << QRect(60, 40, 8, 16) << QSize(8, 16);
    QTest::newRow("empty region") << photo << QRect(0, 0, 0, 8) << QSize(8, 8);
    QTest::newRow("empty output") << photo << QRect(0, 0, 8, 8) << QSize(0, 8);
    QTest::newRow("output past the allocation limit")
            << photo << QRect(0, 0, 64, 48) << QSize(40000, 30000);
    QTest::newRow("frame larger than its data could hold")
            << withDeclaredSize(photo, QSize(40000, 40000)) << QRect(20000, 20000, 800, 480)
            << QSize(800, 480);
}

void tst_PhotoDecoder::refusesWhatIsOutOfBounds()
{
    QFETCH(QByteArray, data);
    QFETCH(QRect, region);
    QFETCH(QSize, output);
    QVERIFY(decodeRegion(data, region, output).isNull());
    // What cannot be decoded at all has no size either, so the window shows it empty.
    if (!readPhotoHeader(data).isValid()) {
        const FittedPhoto fitted = decodeFitted(data, QSize(100, 100));
        QVERIFY(fitted.image.isNull());
        QVERIFY(fitted.size.isEmpty());
    }
}

void tst_PhotoDecoder::photoCutShortStillShowsItsRegions()
{
    // A photo half received (a download or copy cut off) is no forged header: what arrived shows.
    const QByteArray photo = photoLikeJpeg(QSize(1600, 1200), false);
    const QByteArray half = photo.left(photo.size() / 2);
    QVERIFY(jpegDataCanHold(half, QSize(1600, 1200)));
    const QRect region(200, 100, 400, 300);
    const QImage decoded = decodeRegion(half, region, region.size());
    QCOMPARE(decoded.size(), region.size());
    QVERIFY(meanDifference(decoded, decodeRegion(photo, region, region.size())) < 8);
}

void tst_PhotoDecoder::regionDecodesStopAtTheLargestPhotos()
{
    // A frame of 20000 x 20000 (400 MP), with enough bytes behind it to pass for such a photo: its
    // top can be shown at 100 %, but its bottom would mean decoding more rows than any camera
    // photo has.
    const QByteArray data
            = withDeclaredSize(photoLikeJpeg(QSize(64, 48), false), QSize(20000, 20000))
            + QByteArray(256 * 1024, '\0');
    QVERIFY(jpegDataCanHold(data, QSize(20000, 20000)));
    const QSize screen(800, 480);
    QCOMPARE(decodeRegion(data, QRect(QPoint(9600, 0), screen), screen).size(), screen);
    QVERIFY(decodeRegion(data, QRect(QPoint(9600, 19520), screen), screen).isNull());
}

void tst_PhotoDecoder::pixelsAndCoordinatesTurnAlike_data()
{
    QTest::addColumn<int>("orientation");
    for (int orientation = 0; orientation <= 9; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

void tst_PhotoDecoder::pixelsAndCoordinatesTurnAlike()
{
    QFETCH(int, orientation);
    const QImageIOHandler::Transformations turn = exifTransformation(orientation);
    // The EXIF table is the one Qt's reader uses for the photo window's decodes.
    if (orientation >= 1 && orientation <= 8) {
        const QByteArray photo = withOrientation(gradientJpeg(QSize(30, 20)), orientation);
        QCOMPARE(readPhotoHeader(photo).transformation, turn);
    } else {
        QCOMPARE(turn, QImageIOHandler::TransformationNone);
    }

    // Every pixel of an image with no two alike lands where its coordinates are mapped to.
    QImage stored(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x)
            stored.setPixel(x, y, qRgb(x * 50, y * 100, 7));
    }
    const QImage upright = uprightImage(stored, orientation);
    QCOMPARE(upright.size(), uprightSize(stored.size(), turn));
    const QTransform toUpright = storedToUpright(stored.size(), turn);
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x) {
            const QPointF centre = toUpright.map(QPointF(x + 0.5, y + 0.5));
            const QPoint at(int(centre.x()), int(centre.y()));
            QVERIFY2(upright.pixel(at) == stored.pixel(x, y),
                     qPrintable(QString("stored %1,%2").arg(x).arg(y)));
        }
    }
}

void tst_PhotoDecoder::decoderCeilingIsSetBeforeTheProgramRuns()
{
    // Set where this program started, as the browser's main() sets it, before any thread: the
    // user's own where the environment brought one.
    // The kernel keeps the environment the process started with, whatever it set since.
    QFile started("/proc/self/environ");
    QVERIFY(started.open(QIODevice::ReadOnly));
    const std::optional<QByteArray> initial = valueIn(started.readAll(), "JPEGMEM");
    const QByteArray expected
            = initial && !initial->isEmpty() ? *initial : Limits::DecoderMemoryLimit;
    QCOMPARE(qgetenv("JPEGMEM"), expected);
}

void tst_PhotoDecoder::decoderCeilingUnlessTheUserSetOne_data()
{
    QTest::addColumn<std::optional<QByteArray>>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unset") << std::optional<QByteArray>() << QByteArray(Limits::DecoderMemoryLimit);
    QTest::newRow("empty") << std::optional<QByteArray>("")
                           << QByteArray(Limits::DecoderMemoryLimit);
    QTest::newRow("the user's own") << std::optional<QByteArray>("64M") << QByteArray("64M");
}

void tst_PhotoDecoder::decoderCeilingUnlessTheUserSetOne()
{
    QFETCH(std::optional<QByteArray>, before);
    QFETCH(QByteArray, after);
    const ScopedEnv environment("JPEGMEM", before.value_or(QByteArray()), before.has_value());
    limitDecoderMemory();
    QCOMPARE(qgetenv("JPEGMEM"), after);
    QCOMPARE(decoderMemoryLimitBytes(), 384LL * 1024 * 1024);
}

void tst_PhotoDecoder::decodesLeaveTheEnvironmentAlone_data()
{
    QTest::addColumn<QString>("decode");
    for (const char *decode : {"decodeScaled", "decodeFitted", "decodeRegion", "readPhotoHeader",
                               "embeddedThumbnail", "decodeProgressiveDc", "BackgroundDecoder",
                               "decodeProgressiveFitted", "decodeJpegRegion", "CoefficientCache"})
        QTest::newRow(decode) << QString::fromLatin1(decode);
}

void tst_PhotoDecoder::decodesLeaveTheEnvironmentAlone()
{
    // Decodes run on worker threads while others may read the environment: none may write it.
    QFETCH(QString, decode);
    const QByteArray photo = withExifThumbnail(photoLikeJpeg(QSize(640, 480), true),
                                               photoLikeJpeg(QSize(160, 120), false), 6);
    const QSize box(100, 100);
    const ScopedEnv environment("JPEGMEM", QByteArray(), false);

    QImage image;
    if (decode == "decodeScaled") {
        image = decodeScaled(photo, box);
    } else if (decode == "decodeFitted") {
        image = decodeFitted(photo, box).image;
    } else if (decode == "decodeRegion") {
        image = decodeRegion(photo, QRect(10, 10, 50, 50), QSize(25, 25));
    } else if (decode == "readPhotoHeader") {
        QVERIFY(readPhotoHeader(photo).isValid());
        image = QImage(1, 1, QImage::Format_RGB32);
    } else if (decode == "embeddedThumbnail") {
        image = embeddedThumbnail(photo, box);
    } else if (decode == "decodeProgressiveDc") {
        image = decodeProgressiveDc(photo, QSize(50, 50));
    } else if (decode == "decodeProgressiveFitted") {
        image = decodeProgressiveFitted(photo, QSize(200, 200));
    } else if (decode == "decodeJpegRegion") {
        image = decodeJpegRegion(photo, QRect(10, 10, 50, 50), QSize(25, 25));
    } else if (decode == "CoefficientCache") {
        CoefficientCache cache;
        image = cache.decodeRegion(photo, QRect(10, 10, 50, 50), QSize(25, 25));
    } else {
        BackgroundDecoder decoder;
        QSignalSpy decoded(&decoder, &BackgroundDecoder::decoded);
        decoder.request(photo, QRect(0, 0, 480, 640), QSize(48, 64), 1);
        QVERIFY(decoded.wait());
        image = decoded.first().first().value<QImage>();
    }
    QVERIFY(!image.isNull());
    QVERIFY2(!qEnvironmentVariableIsSet("JPEGMEM"), qgetenv("JPEGMEM").constData());
}

void tst_PhotoDecoder::newerRequestLeavesTheRunningDecodeUnwanted()
{
    // Each decode tells what it was asked for and whether it was still wanted at its end.
    QSemaphore begun, go;
    QMutex mutex;
    QList<QPair<int, bool>> seen;
    BackgroundDecoder decoder(nullptr,
                              [&](const QByteArray &, const QRect &region, const QSize &size,
                                  const BackgroundDecoder::StillWanted &wanted) {
                                  begun.release();
                                  go.acquire();
                                  QMutexLocker lock(&mutex);
                                  seen.append({region.x(), wanted()});
                                  return wanted() ? QImage(size, QImage::Format_RGB32) : QImage();
                              });
    QSignalSpy decoded(&decoder, &BackgroundDecoder::decoded);
    const QByteArray data("bytes");
    decoder.request(data, QRect(1, 0, 1, 1), QSize(1, 1), 1);
    QVERIFY(begun.tryAcquire(1, 5000));
    // The view moved on while the first ran: the newest is what comes next.
    decoder.request(data, QRect(2, 0, 1, 1), QSize(1, 1), 2);
    decoder.request(data, QRect(3, 0, 1, 1), QSize(1, 1), 3);
    go.release(2);
    QTRY_COMPARE(decoded.size(), 2);
    QMutexLocker lock(&mutex);
    const QList<QPair<int, bool>> expected {{1, false}, {3, true}};
    QCOMPARE(seen, expected);
    QVERIFY(decoded.at(0).at(0).value<QImage>().isNull());
    QCOMPARE(decoded.at(1).at(2).toULongLong(), 3ULL);
    QVERIFY(!decoded.at(1).at(0).value<QImage>().isNull());
}

void tst_PhotoDecoder::nextDecodeBeginsOnceTheLastIsReported()
{
    // A report's receiver frees what the new pixels replace (tens of MB at 100 %): the request
    // waiting behind must not begin writing its own before that, or three are held at once.
    QSemaphore begun, go;
    BackgroundDecoder decoder(nullptr,
                              [&](const QByteArray &, const QRect &, const QSize &size,
                                  const BackgroundDecoder::StillWanted &) {
                                  begun.release();
                                  go.acquire();
                                  return QImage(size, QImage::Format_RGB32);
                              });
    int reports = 0;
    bool begunWhileReported = true;
    connect(&decoder, &BackgroundDecoder::decoded, this, [&] {
        // Long enough for any free worker to take a task already handed to the pool.
        if (++reports == 1)
            begunWhileReported = begun.tryAcquire(1, 500);
    });
    const QByteArray data("bytes");
    decoder.request(data, QRect(1, 0, 1, 1), QSize(1, 1), 1);
    QVERIFY(begun.tryAcquire(1, 5000));
    decoder.request(data, QRect(2, 0, 1, 1), QSize(1, 1), 2);
    go.release(2);
    QTRY_COMPARE(reports, 2);
    QVERIFY(!begunWhileReported);
    QCOMPARE(begun.available(), 1); // the second decode, once the first was reported
}

QTEST_MAIN(tst_PhotoDecoder)
#include "tst_photoreader.moc"
