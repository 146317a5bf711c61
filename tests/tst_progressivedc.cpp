// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/photoreader.h"
#include "decode/progressivedc.h"
#include "testsupport.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <jpeglib.h>

using namespace TestSupport;

namespace {

} // namespace

// These tests hold the reduced decode that uses only a progressive JPEG's DC scans to the ordinary
// scaled decode of the same bytes. Test pictures are built in memory, given to decodeProgressiveDc
// with a box, and judged by size, mean difference, sampled pixels or exact equality. A null image
// is the answer for input the fast path does not take, so tests that need a picture check for null
// first. Qt Test runs a slot once per row of the slot with the same name plus _data, and the slots
// share no state.
class tst_ProgressiveDc : public QObject
{
    Q_OBJECT

private slots:
    void closeToFullDecode_data();
    void closeToFullDecode();
    void sidewaysPhotoComesOutUpright_data();
    void sidewaysPhotoComesOutUpright();
    void leavesOtherFilesToTheOrdinaryDecode_data();
    void leavesOtherFilesToTheOrdinaryDecode();
    void readsNoScanPastTheDcOnes();
    void componentsWithoutDcScanAreNotGuessed();
    void damagedDataGivesNullOrSaneImage();
};

// Every row has a long side at least 8 times that of the box, the least reduction the fast path
// takes: 1600 / 200 is exactly 8, 4000 / 100 is 40.
void tst_ProgressiveDc::closeToFullDecode_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QSize>("box");

    QTest::newRow("12 MP at 100") << photoLikeJpeg(QSize(4000, 3000), true, 90) << QSize(100, 100);
    QTest::newRow("long side exactly 8 times")
            << photoLikeJpeg(QSize(1600, 1200), true) << QSize(200, 200);
    QTest::newRow("size not a multiple of the blocks")
            << photoLikeJpeg(QSize(1613, 1091), true) << QSize(200, 120);
    QImage gray = QImage(1200, 900, QImage::Format_Grayscale8);
    // One byte per pixel, so each row is filled with a single grey, running from 0 at the top to
    // 899 * 255 / 900 = 254 at the bottom.
    for (int y = 0; y < gray.height(); ++y)
        memset(gray.scanLine(y), y * 255 / gray.height(), size_t(gray.width()));
    QTest::newRow("greyscale") << jpegOf(gray, 90, true) << QSize(100, 100);
}

void tst_ProgressiveDc::closeToFullDecode()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QSize, box);

    const QImage dc = decodeProgressiveDc(jpeg, box);
    const QImage full = decodeScaled(jpeg, box);
    // Must come before the size check: two null images have equal sizes and would pass it.
    QVERIFY(!dc.isNull());
    QCOMPARE(dc.size(), full.size());
    const double difference = meanDifference(dc, full);
    QVERIFY2(difference < 4.0, qPrintable(QString::number(difference)));
}

// The stored picture is red along its top edge. 1600 x 1200 fits the 200 x 200 box as 200 x 150,
// and orientations 6 and 8 swap the sides to 150 x 200. Orientation 0 leaves the bytes without an
// added tag.
void tst_ProgressiveDc::sidewaysPhotoComesOutUpright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("redSide");

    QTest::newRow("none") << 0 << QSize(200, 150) << "top";
    QTest::newRow("3 upside down") << 3 << QSize(200, 150) << "bottom";
    QTest::newRow("6 turned right") << 6 << QSize(150, 200) << "right";
    QTest::newRow("8 turned left") << 8 << QSize(150, 200) << "left";
}

void tst_ProgressiveDc::sidewaysPhotoComesOutUpright()
{
    QFETCH(int, orientation);
    QFETCH(QSize, expected);
    QFETCH(QString, redSide);

    const QByteArray stored = jpegOf(markedImage(QSize(1600, 1200)), 90, true);
    const QByteArray jpeg = orientation ? withOrientation(stored, orientation) : stored;
    const QImage image = decodeProgressiveDc(jpeg, QSize(200, 200));
    // Leaves the test on a mismatch, so the probes below are not read from a null or wrongly sized
    // image.
    QCOMPARE(image.size(), expected);

    const int w = image.width(), h = image.height();
    // Middle of each edge, two pixels in, in the same order as the sides list. For 200 x 150 these
    // are (100, 2), (100, 147), (2, 75) and (197, 75). The loop also demands that the other three
    // edges are not red.
    const QPoint probes[] = {{w / 2, 2}, {w / 2, h - 3}, {2, h / 2}, {w - 3, h / 2}};
    const QStringList sides {"top", "bottom", "left", "right"};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(isReddish(image.pixel(probes[i])) == (sides[i] == redSide), qPrintable(sides[i]));
}

void tst_ProgressiveDc::leavesOtherFilesToTheOrdinaryDecode_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QSize>("box");

    const QByteArray progressive = photoLikeJpeg(QSize(1600, 1200), true);
    QTest::newRow("baseline") << photoLikeJpeg(QSize(1600, 1200), false) << QSize(100, 100);
    // 1600 / 201 is about 7.96, just short of 8.
    QTest::newRow("long side under 8 times") << progressive << QSize(201, 100);
    // The box's longer side counts even where it does not limit the picture: the photo would fit
    // here as 100 x 75, a 16-fold reduction, and is still refused.
    QTest::newRow("long side under 8 times, box tall") << progressive << QSize(100, 201);
    QTest::newRow("empty box") << progressive << QSize(0, 0);
    QTest::newRow("empty data") << QByteArray() << QSize(100, 100);
    QTest::newRow("not a JPEG") << QByteArray("GIF89a").repeated(100) << QSize(10, 10);
    QTest::newRow("more scans than any photo")
            << withRepeatedScan(progressive, 150) << QSize(100, 100);
    // 60000 x 60000 needs gigabytes of coefficients: refused before any is allocated.
    QTest::newRow("frame beyond the memory ceiling")
            << withDeclaredSize(progressive, QSize(60000, 60000)) << QSize(100, 100);
}

void tst_ProgressiveDc::leavesOtherFilesToTheOrdinaryDecode()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QSize, box);
    QVERIFY(decodeProgressiveDc(jpeg, box).isNull());
}

void tst_ProgressiveDc::readsNoScanPastTheDcOnes()
{
    // Qt writes the DC coefficients of all components in the first scan. With the data cut at the
    // second scan, or everything after it garbled, the picture must be the same to the bit.
    const QByteArray jpeg = photoLikeJpeg(QSize(1600, 1200), true);
    const qsizetype first = jpeg.indexOf("\xff\xda");
    // Searching from first + 2 steps over the marker just found. Inside coded data a 0xff byte is
    // followed by a zero, so picture data cannot be mistaken for a scan start.
    const qsizetype second = jpeg.indexOf("\xff\xda", first + 2);
    QVERIFY(first > 0 && second > first);
    // Marker, length, component count, a selector pair per component, then the first coefficient.
    const int components = uchar(jpeg[second + 4]);
    // With one component the first coefficient sits 7 bytes after the marker's start. A value of 1
    // proves that the DC scans end before this point, which the cut below relies on.
    QCOMPARE(uchar(jpeg[second + 5 + 2 * components]), uchar(1)); // AC coefficients

    const QImage whole = decodeProgressiveDc(jpeg, QSize(100, 100));
    QVERIFY(!whole.isNull());
    QByteArray garbled = jpeg;
    // A one-component scan header takes 10 bytes, so starting at 20 leaves it intact and damages
    // the coded data after it. The last two bytes, the end marker, are kept.
    for (qsizetype i = second + 20; i < garbled.size() - 2; i += 7)
        garbled[i] = char(0x5a);
    QCOMPARE(decodeProgressiveDc(jpeg.left(second), QSize(100, 100)), whole);
    QCOMPARE(decodeProgressiveDc(garbled, QSize(100, 100)), whole);
    // The ordinary decode does read them: the cut is not something no decode would notice.
    QVERIFY(decodeScaled(garbled, QSize(100, 100)) != decodeScaled(jpeg, QSize(100, 100)));
}

void tst_ProgressiveDc::componentsWithoutDcScanAreNotGuessed()
{
    // Scans in an order libjpeg allows but Qt never writes: the brightness in full before either
    // colour component's DC scan. Stopping at the first AC scan would leave the colours unknown.
    const QImage source = QImage::fromData(photoLikeJpeg(QSize(800, 600), false))
                                  .convertToFormat(QImage::Format_RGB888);
    QVERIFY(!source.isNull());
    // Given a null buffer, jpeg_mem_dest allocates one itself. It stays the caller's to free, as
    // destroying the compressor does not release it.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(source.width());
    info.image_height = JDIMENSION(source.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set beforehand, and resets the scan script, so scan_info must
    // be assigned after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Each entry is component count, component indices, first and last coefficient, then the two
    // bit positions of successive approximation. 0 to 0 is a DC scan, 1 to 63 all AC coefficients.
    static const jpeg_scan_info scans[] = {
            {1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}, {1, {1}, 0, 0, 0, 0},
            {1, {2}, 0, 0, 0, 0}, {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0},
    };
    info.scan_info = scans;
    info.num_scans = int(std::size(scans));
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uchar *>(source.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copies the bytes, so the buffer can be freed next. The size is final only after
    // jpeg_finish_compress.
    const QByteArray jpeg(reinterpret_cast<const char *>(buffer), qsizetype(size));
    free(buffer);

    const QImage full = decodeScaled(jpeg, QSize(100, 100));
    QVERIFY(!full.isNull());
    const QImage dc = decodeProgressiveDc(jpeg, QSize(100, 100));
    // Both declining and decoding are accepted; a picture with wrong colours is not.
    if (!dc.isNull()) {
        QCOMPARE(dc.size(), full.size());
        QVERIFY(meanDifference(dc, full) < 4.0);
    }
}

void tst_ProgressiveDc::damagedDataGivesNullOrSaneImage()
{
    const QByteArray jpeg = photoLikeJpeg(QSize(960, 720), true);
    const QSize box(100, 100), expected(100, 75);
    // Without this, a decoder that refused everything would pass all the checks below.
    QVERIFY(!decodeProgressiveDc(jpeg, box).isNull());

    auto sane = [&](const QByteArray &data) {
        const QImage image = decodeProgressiveDc(data, box);
        return image.isNull() || image.size() == expected;
    };
    // Cut anywhere: in the headers, inside the DC scan, after it.
    for (qsizetype cut = 0; cut < jpeg.size(); cut += qMax<qsizetype>(1, jpeg.size() / 97))
        QVERIFY2(sane(jpeg.left(cut)), qPrintable(QString::number(cut)));
    // Bytes changed at random, mostly in the headers and the DC scan that are read.
    QRandomGenerator random(5);
    for (int i = 0; i < 400; ++i) {
        QByteArray data = jpeg;
        for (int f = 0; f < 3; ++f)
            data[2 + int(random.bounded(int(qMin<qsizetype>(data.size() - 2, 20000))))]
                    = char(random.bounded(256));
        QVERIFY2(sane(data), qPrintable(QString::number(i)));
    }
    QVERIFY(sane(jpeg + QByteArray(5000, '\xff')));
}

QTEST_MAIN(tst_ProgressiveDc)
#include "tst_progressivedc.moc"
