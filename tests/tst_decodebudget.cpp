// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/decodebudget.h"
#include "decode/photoreader.h"
#include "testsupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <cstdio>

#include <jpeglib.h>

using namespace TestSupport;

namespace {

// What libjpeg itself allocates for the whole-image coefficient buffer of data, from its header:
// each component's blocks rounded up to whole units of its sampling, as its decoder sizes them.
qint64 libjpegCoefficientBytes(const QByteArray &data)
{
    // The default handler set by jpeg_std_error ends the process on a fatal error, so data must
    // hold a readable JPEG header. The test returns before calling this for the rows that have
    // none.
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    // The source only points into data, which must stay unchanged until info is destroyed.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    qint64 total = 0;
    // The block counts and sampling factors come from jpeg_read_header. A file that is not
    // progressive leaves total at 0.
    if (info.progressive_mode) {
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info &component = info.comp_info[c];
            const qint64 h = component.h_samp_factor, v = component.v_samp_factor;
            // Integer division rounds up to a multiple of the sampling factor: with h = 2, 125
            // blocks become (125 + 1) / 2 * 2 = 126, and 126 stay 126. The casts keep the product
            // in 64 bits.
            total += (qint64(component.width_in_blocks) + h - 1) / h * h
                    * ((qint64(component.height_in_blocks) + v - 1) / v * v)
                    * qint64(sizeof(JBLOCK));
        }
    }
    jpeg_destroy_decompress(&info);
    return total;
}

QImage greyImage(const QSize &size)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(128);
    return image;
}

// Takes a turn on a thread of its own and holds it until released.
class TurnTaker : public QThread
{
public:
    TurnTaker(qint64 bytes, const std::atomic<bool> *dropped = nullptr)
        : workingBytes(bytes)
        , droppedFlag(dropped)
    {
    }
    // Released once the turn's constructor has returned, with or without a turn; while it cannot
    // be acquired, the thread is still waiting.
    QSemaphore through;
    QSemaphore release;
    std::atomic<bool> held {false};

protected:
    void run() override
    {
        // The constructor may block. The turn ends with run(), so it is given back only after
        // release has been acquired.
        const BigDecodeTurn turn(workingBytes, droppedFlag);
        // Stored before through is released, so a test that has acquired through reads the final
        // value.
        held = turn.isHeld();
        through.release();
        release.acquire();
    }

private:
    qint64 workingBytes;
    const std::atomic<bool> *droppedFlag;
};

} // namespace

// Compares the memory estimate for a decode with libjpeg's own header figures, drives the
// turn-taking from several threads, and forces the rough decode by lowering Qt's allocation limit.
class tst_DecodeBudget : public QObject
{
    Q_OBJECT

private slots:
    void workingBytesAsLibjpegCounts_data();
    void workingBytesAsLibjpegCounts();
    void bigDecodesTakeTurns();
    void roughDecodeInPlaceOfNothing_data();
    void roughDecodeInPlaceOfNothing();
};

void tst_DecodeBudget::workingBytesAsLibjpegCounts_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("buffered");
    const QByteArray progressive = photoLikeJpeg(QSize(640, 480), true);
    QTest::newRow("baseline: row by row") << photoLikeJpeg(QSize(640, 480), false) << false;
    QTest::newRow("progressive colour") << progressive << true;
    QTest::newRow("progressive grey, odd size")
            << jpegOf(greyImage(QSize(333, 250)), 90, true) << true;
    QTest::newRow("progressive, a thin strip") << photoLikeJpeg(QSize(1001, 67), true) << true;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    greyImage(QSize(64, 64)).save(&buffer, "png");
    QTest::newRow("not a JPEG") << png << false;
    // A start marker and a three-component frame header take 2 + 19 bytes, so 20 cannot hold both.
    QTest::newRow("cut before its frame header") << progressive.left(20) << false;
}

void tst_DecodeBudget::workingBytesAsLibjpegCounts()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, buffered);
    const qint64 bytes = decoderWorkingBytes(data);
    if (!buffered) {
        QCOMPARE(bytes, 0);
        return;
    }
    // Checked apart, or two zeros would pass the comparison below.
    QVERIFY(bytes > 0);
    QCOMPARE(bytes, libjpegCoefficientBytes(data));
}

void tst_DecodeBudget::bigDecodesTakeTurns()
{
    // The smallest size that has to take turns: BigDecodeBytes itself still counts as small, as
    // the small thread below shows.
    const qint64 big = BigDecodeBytes + 1;
    TurnTaker first(big);
    first.start();
    QVERIFY(first.through.tryAcquire(1, 10000));
    QVERIFY(first.held);
    QCOMPARE(BigDecodeTurn::running(), 1);

    // A small decode never waits, while a big one waits for the turn.
    TurnTaker small(BigDecodeBytes);
    small.start();
    QVERIFY(small.through.tryAcquire(1, 10000));
    TurnTaker second(big);
    second.start();
    QVERIFY(!second.through.tryAcquire(1, 200));
    QCOMPARE(BigDecodeTurn::running(), 1);

    // One dropped while it waits leaves without a turn.
    std::atomic<bool> dropped {false};
    TurnTaker given(big, &dropped);
    given.start();
    // It does not matter whether given is already waiting: first still holds the turn, so given
    // can only leave without one.
    dropped = true;
    QVERIFY(given.through.tryAcquire(1, 10000));
    QVERIFY(!given.held);

    // Ending first hands the turn to second, the one thread still waiting, so running() stays at
    // 1.
    first.release.release();
    QVERIFY(second.through.tryAcquire(1, 10000));
    QVERIFY(second.held);
    QCOMPARE(BigDecodeTurn::running(), 1);
    second.release.release();
    small.release.release();
    given.release.release();
    // The threads must have finished before their objects go out of scope, and before running()
    // can be expected to be 0.
    for (QThread *thread : {static_cast<QThread *>(&first), static_cast<QThread *>(&second),
                            static_cast<QThread *>(&small), static_cast<QThread *>(&given)})
        QVERIFY(thread->wait(10000));
    QCOMPARE(BigDecodeTurn::running(), 0);
}

void tst_DecodeBudget::roughDecodeInPlaceOfNothing_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("allocationLimitMB"); // 0: Qt's own
    QTest::newRow("baseline, ordinary limit") << false << 0;
    QTest::newRow("baseline past the limit: libjpeg's 1/8") << false << 1;
    QTest::newRow("progressive past the limit: its DC scans") << true << 1;
}

void tst_DecodeBudget::roughDecodeInPlaceOfNothing()
{
    QFETCH(bool, progressive);
    QFETCH(int, allocationLimitMB);
    // The fitted decode comes from libjpeg at 4/8, 2000 × 1500: 12 MB of pixels; an eighth of the
    // photo is under 1 MB.
    const QSize size(4000, 3000);
    const QSize area(1600, 1200);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const QByteArray data = jpegOf(image, 90, progressive);
    // The limit is shared by the whole process. It is put back before the first check, because a
    // failing check returns from the test at once.
    const int ordinaryLimit = QImageReader::allocationLimit();
    if (allocationLimitMB > 0)
        QImageReader::setAllocationLimit(allocationLimitMB);
    const FittedPhoto plain = decodeFitted(data, area);
    const FittedPhoto photo = decodeFittedOrRough(data, area);
    QImageReader::setAllocationLimit(ordinaryLimit);

    // With 1 MB the fitted decode has to fail, which proves that the photo checked below came from
    // the rough one: 500 × 375 × 4 = 750,000 bytes.
    QCOMPARE(plain.image.isNull(), allocationLimitMB > 0);
    if (allocationLimitMB == 0)
        QCOMPARE(photo.image, plain.image);
    // In the place and at the size of the photo, whichever decode gave it.
    QCOMPARE(photo.size, size);
    QCOMPARE(photo.image.size(), fittedSize(size, area));
    const QColor middle = photo.image.pixelColor(photo.image.rect().center());
    // The summed channel difference leaves room for JPEG loss but not for a blank or grey picture.
    QVERIFY2(qAbs(middle.red() - 200) + qAbs(middle.green() - 40) + qAbs(middle.blue() - 40) < 40,
             qPrintable(middle.name()));
}

QTEST_MAIN(tst_DecodeBudget)
#include "tst_decodebudget.moc"
