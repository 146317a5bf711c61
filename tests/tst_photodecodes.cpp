// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/photonavigator.h"
#include "browser/roles.h"
#include "decode/areascale.h"
#include "decode/coefficientcache.h"
#include "decode/decodecounts.h"
#include "decode/exifreader.h"
#include "decode/jpegscan.h"
#include "decode/photoreader.h"
#include "decode/progressivefitted.h"
#include "decode/regiondecoder.h"
#include "decode/restartfitted.h"
#include "decode/restartmarkers.h"
#include "imageview/imagegeometry.h"
#include "imageview/imagewidget.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QListWidget>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;

namespace {

// The largest difference of one channel between two images of one size; 256 for other sizes.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            most = qMax(most, qAbs(qRed(p[column]) - qRed(q[column])));
            most = qMax(most, qAbs(qGreen(p[column]) - qGreen(q[column])));
            most = qMax(most, qAbs(qBlue(p[column]) - qBlue(q[column])));
        }
    }
    return most;
}

// The data up to the header of scan number scan (counted from 1), ended there: what a file cut
// short after the scans before it holds.
QByteArray cutBeforeScan(const QByteArray &jpeg, int scan)
{
    JpegSegmentWalk walk(jpeg, JpegSegmentWalk::Rule::Decoder);
    JpegSegment segment;
    int seen = 0;
    while (walk.next(&segment)) {
        if (segment.marker == JpegMarker::StartOfScan && ++seen == scan)
            return jpeg.left(segment.payload - 4) + QByteArray("\xff\xd9", 2);
    }
    return {};
}

// A photo window over a list of its own rows.
struct StandaloneWindow
{
    explicit StandaloneWindow(const QStringList &paths)
    {
        for (const QString &path : paths) {
            auto *item = new QListWidgetItem(QFileInfo(path).fileName(), &rows);
            item->setData(PathRole, path);
        }
        view = new ImageWidget(&window);
        window.setCentralWidget(view);
        window.resize(800, 480);
        window.show();
        navigator = new PhotoNavigator(&rows, &window, view);
    }

    QSize area() const { return (QSizeF(view->size()) * view->devicePixelRatioF()).toSize(); }

    QListWidget rows;
    QMainWindow window;
    ImageWidget *view = nullptr;
    PhotoNavigator *navigator = nullptr;
};

} // namespace

// The photo window's decodes of big photos: a progressive photo decoded once on its way to sharp,
// its earlier pictures from that one decode, and the part of a zoomed photo in view decoded alone.
class tst_PhotoDecodes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void progressivePhotoIsDecodedOnce_data();
    void progressivePhotoIsDecodedOnce();
    void progressiveDecodeMatchesTheReader_data();
    void progressiveDecodeMatchesTheReader();
    void eighthScaleEndsBeforeTheLastScan();
    void progressiveDecodeRefuses_data();
    void progressiveDecodeRefuses();

    void regionMatchesTheWholeDecode_data();
    void regionMatchesTheWholeDecode();
    void zoomedInPartIsDecodedAlone_data();
    void zoomedInPartIsDecodedAlone();
    void coefficientsServeLaterRegions_data();
    void coefficientsServeLaterRegions();
    void keptRegionInBandsIsTheWholeDecode_data();
    void keptRegionInBandsIsTheWholeDecode();
    void keptRegionNoLongerWantedIsLeftUndone();
    void restartBandsAreTheWholeDecode_data();
    void restartBandsAreTheWholeDecode();
    void restartBandsRefuse_data();
    void restartBandsRefuse();
    void areaShrinkIsQtsSmoothShrink_data();
    void areaShrinkIsQtsSmoothShrink();

private:
    std::unique_ptr<PicturesFolder> pictures;
};

void tst_PhotoDecodes::init()
{
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
}

void tst_PhotoDecodes::cleanup()
{
    pictures.reset();
}

void tst_PhotoDecodes::progressivePhotoIsDecodedOnce_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("upright") << 1;
    QTest::newRow("stored sideways") << 6;
}

void tst_PhotoDecodes::progressivePhotoIsDecodedOnce()
{
    QFETCH(int, orientation);
    // Big enough for more than libjpeg's 1/8 scale in the window at either ratio, so the picture
    // of its first scans is a rough one and the decode goes on through the rest.
    const QString path = pictures->filePath("progressive.jpg");
    QVERIFY(writeFile(path,
                      withOrientation(photoLikeJpeg(QSize(2400, 1800), true, 92), orientation)));
    StandaloneWindow photo({path});
    QVERIFY(QTest::qWaitForWindowExposed(&photo.window));
    ImageWidget *view = photo.view;

    QStringList order;
    connect(view, &ImageWidget::earlyPictureShown, this, [&] { order << "early"; });
    connect(view, &ImageWidget::sharpened, this, [&] { order << "sharp"; });
    const quint64 before = DecodeCounts::wholeDecodes();
    photo.navigator->showRow(0, photo.area());
    QTRY_VERIFY(photo.navigator->isShownDecoded());

    // One decode, whose first scans showed before its end did.
    QCOMPARE(DecodeCounts::wholeDecodes() - before, quint64(1));
    QVERIFY2(order.size() >= 2 && order.first() == "early" && order.last() == "sharp"
                     && order.count("sharp") == 1,
             qPrintable(order.join(' ')));
    // At the area's own size, so nothing decodes it again to be sharp.
    const QSize upright = orientation == 6 ? QSize(1800, 2400) : QSize(2400, 1800);
    QCOMPARE(view->photoSize(), upright);
    QCOMPARE(view->decodedSize(), fittedSize(upright, photo.area()));
    QVERIFY(!view->isPreview());
}

void tst_PhotoDecodes::progressiveDecodeMatchesTheReader_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("grey");
    QTest::newRow("1/8") << QSize(3200, 2400) << QSize(400, 400) << 1 << false;
    QTest::newRow("3/8") << QSize(1600, 1200) << QSize(500, 500) << 1 << false;
    QTest::newRow("full size, enlarged") << QSize(300, 200) << QSize(600, 600) << 1 << false;
    QTest::newRow("sideways, 2/8") << QSize(2000, 1000) << QSize(300, 600) << 8 << false;
    QTest::newRow("mirrored") << QSize(1000, 800) << QSize(250, 250) << 2 << false;
    QTest::newRow("grey, 1/8") << QSize(1600, 800) << QSize(200, 200) << 1 << true;
}

void tst_PhotoDecodes::progressiveDecodeMatchesTheReader()
{
    QFETCH(QSize, size);
    QFETCH(QSize, box);
    QFETCH(int, orientation);
    QFETCH(bool, grey);
    QImage image = QImage::fromData(photoLikeJpeg(size, false, 92));
    if (grey)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    const QByteArray jpeg = withOrientation(jpegOf(image, 92, true), orientation);

    QList<QImage> early;
    const QImage ours = decodeProgressiveFitted(jpeg, box, [&](const QImage &p) { early << p; });
    const QImage reader = decodeScaled(jpeg, box);
    QVERIFY(!reader.isNull());
    QCOMPARE(ours.size(), reader.size());
    const int difference = largestDifference(ours, reader);
    QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));
    // The earlier pictures are of the whole photo, upright, at the decode's scale.
    QVERIFY(early.size() <= ProgressiveFitted::MaxEarlyPictures);
    for (const QImage &picture : std::as_const(early)) {
        QVERIFY(!picture.isNull());
        QCOMPARE(fittedSize(picture.size(), ours.size()), ours.size());
    }
}

void tst_PhotoDecodes::eighthScaleEndsBeforeTheLastScan()
{
    // libjpeg's standard progression for 4:2:0: ten scans, the last the luma's AC refinement,
    // which nothing at 1/8 reads (a luma pixel is its block's DC; the chroma's come from their
    // first AC coefficients, refined in scans 8 and 9).
    const QByteArray jpeg = photoLikeJpeg(QSize(3200, 2400), true, 92);
    QCOMPARE(jpegScanCount(jpeg), 10);
    const QSize box(400, 300);
    const QImage whole = decodeProgressiveFitted(jpeg, box);
    QVERIFY(!whole.isNull());
    // The file without its last scan decodes to the same pixels at 1/8: the decode never
    // reads it.
    const QByteArray cut = cutBeforeScan(jpeg, 10);
    QVERIFY(cut.size() < jpeg.size() * 9 / 10);
    QCOMPARE(largestDifference(decodeProgressiveFitted(cut, box), whole), 0);
    // Without the chroma's refinement as well, what the output reads is not whole: the decode
    // reads to the end and gives the picture of what there is, not the same one.
    const QImage rough = decodeProgressiveFitted(cutBeforeScan(jpeg, 9), box);
    QVERIFY(!rough.isNull());
    QVERIFY(largestDifference(rough, whole) > 0);
}

void tst_PhotoDecodes::progressiveDecodeRefuses_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("box");
    const QByteArray progressive = photoLikeJpeg(QSize(800, 600), true, 90);
    QTest::newRow("baseline") << photoLikeJpeg(QSize(800, 600), false, 90) << QSize(200, 200);
    QTest::newRow("empty box") << progressive << QSize();
    QTest::newRow("no data") << QByteArray() << QSize(200, 200);
    QTest::newRow("not a photo") << QByteArray("not a picture") << QSize(200, 200);
    // Every scan header without its data: no DC at all for anything.
    QByteArray headersOnly = cutBeforeScan(progressive, 1);
    QTest::newRow("no scan") << headersOnly << QSize(200, 200);
}

void tst_PhotoDecodes::progressiveDecodeRefuses()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, box);
    QVERIFY(decodeProgressiveFitted(data, box).isNull());
    // The window's decode takes what it refuses the usual way.
    const FittedPhoto photo = decodeFittedOnce(data, box);
    const FittedPhoto usual = decodeFittedOrRough(data, box);
    QCOMPARE(photo.image.size(), usual.image.size());
    QCOMPARE(photo.size, usual.size);
}

void tst_PhotoDecodes::regionMatchesTheWholeDecode_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<int>("shrink"); // output = region / shrink
    QTest::newRow("inside, full size") << false << 1 << QRect(333, 211, 301, 157) << 1;
    QTest::newRow("bottom right corner") << false << 1 << QRect(1100, 700, 100, 100) << 1;
    QTest::newRow("half size") << false << 1 << QRect(200, 100, 640, 480) << 2;
    QTest::newRow("progressive") << true << 1 << QRect(517, 403, 250, 190) << 1;
    QTest::newRow("stored sideways") << false << 6 << QRect(100, 700, 300, 200) << 1;
    QTest::newRow("turned over") << true << 3 << QRect(40, 30, 200, 500) << 1;
}

void tst_PhotoDecodes::regionMatchesTheWholeDecode()
{
    QFETCH(bool, progressive);
    QFETCH(int, orientation);
    QFETCH(QRect, region);
    QFETCH(int, shrink);
    const QByteArray jpeg
            = withOrientation(photoLikeJpeg(QSize(1200, 800), progressive, 92), orientation);
    const QSize output = region.size() / shrink;
    const QImage part = decodeJpegRegion(jpeg, region, output);
    QCOMPARE(part.size(), output);
    // The whole photo decoded at the same scale, and the region's part of it.
    const QImage whole = decodeScaled(jpeg, readPhotoHeader(jpeg).size / shrink);
    const QImage expected = whole.copy(QRect(region.topLeft() / shrink, output));
    const int difference = largestDifference(part, expected);
    QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));

    // Outside the photo, or nothing to put out: nothing.
    const QSize upright = readPhotoHeader(jpeg).size;
    QVERIFY(decodeJpegRegion(jpeg, QRect(QPoint(upright.width() - 10, 0), QSize(20, 20)),
                             QSize(20, 20))
                    .isNull());
    QVERIFY(decodeJpegRegion(jpeg, region, QSize()).isNull());
}

void tst_PhotoDecodes::zoomedInPartIsDecodedAlone_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::newRow("baseline") << false;
    QTest::newRow("progressive") << true;
}

void tst_PhotoDecodes::zoomedInPartIsDecodedAlone()
{
    QFETCH(bool, progressive);
    const QString path = pictures->filePath("big.jpg");
    QVERIFY(writeFile(path, photoLikeJpeg(QSize(4000, 3000), progressive, 90)));
    StandaloneWindow photo({path});
    QVERIFY(QTest::qWaitForWindowExposed(&photo.window));
    ImageWidget *view = photo.view;
    photo.navigator->showRow(0, photo.area());
    QTRY_VERIFY(photo.navigator->isShownDecoded());

    // To one photo pixel per device pixel, about the bottom right corner, where a decode that
    // turns every row above the part in view into pixels passes through the whole photo.
    quint64 before = DecodeCounts::regionPixels();
    const quint64 wholeBefore = DecodeCounts::wholeDecodes();
    const QPointF corner(view->width() - 2, view->height() - 2);
    QWheelEvent wheel(corner, view->mapToGlobal(corner), QPoint(), QPoint(0, 120 * 40),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    QTRY_VERIFY(!view->detailRegion().isEmpty());
    QRect detail = view->detailRegion();
    QVERIFY(detail.right() >= 3990 && detail.bottom() >= 2990);
    const double perPixel
            = view->zoom() * fitScale(view->photoSize(), view->size()) * view->devicePixelRatioF();
    QVERIFY2(qAbs(perPixel - 1.0) < 0.01, qPrintable(QString::number(perPixel)));

    // The part in view and its margin only, give or take the blocks at its edges: a fraction of
    // the photo at either ratio.
    const auto checkDecoded = [&] {
        const quint64 decoded = DecodeCounts::regionPixels() - before;
        const quint64 detailPixels = quint64(detail.width()) * detail.height();
        return decoded >= detailPixels && decoded < detailPixels * 5 / 4 + 64 * 4000
                && detailPixels < 4000ULL * 3000 / 4;
    };
    QVERIFY(checkDecoded());
    // A progressive photo's scans are all read for the first part (each adds to every block).
    QCOMPARE(DecodeCounts::wholeDecodes() - wholeBefore, quint64(progressive ? 1 : 0));

    // Moved to the top left corner at 100 %: a part of its own, and a progressive photo's scans
    // not read again.
    before = DecodeCounts::regionPixels();
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(view, Qt::Key_Left);
        QTest::keyClick(view, Qt::Key_Up);
    }
    QTRY_VERIFY(view->detailRegion().topLeft() == QPoint(0, 0));
    detail = view->detailRegion();
    QVERIFY(detail.right() < 3000 && detail.bottom() < 2500);
    QVERIFY(checkDecoded());
    QCOMPARE(DecodeCounts::wholeDecodes() - wholeBefore, quint64(progressive ? 1 : 0));

    // Kept while zoomed; let go at the fit (freed on a worker), and none kept for a baseline one.
    QCOMPARE(CoefficientCache::photosHeld(), progressive ? 1 : 0);
    QTest::keyClick(view, Qt::Key_0);
    QTRY_COMPARE(CoefficientCache::photosHeld(), 0);
}

void tst_PhotoDecodes::coefficientsServeLaterRegions_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("upright") << 1;
    QTest::newRow("stored sideways") << 6;
    QTest::newRow("turned over") << 3;
}

void tst_PhotoDecodes::coefficientsServeLaterRegions()
{
    QFETCH(int, orientation);
    const QByteArray jpeg = withOrientation(photoLikeJpeg(QSize(1200, 800), true, 92), orientation);
    const QSize upright = readPhotoHeader(jpeg).size;
    CoefficientCache cache;
    QVERIFY(!cache.holds());
    const quint64 before = DecodeCounts::wholeDecodes();
    const QRect regions[]
            = {QRect(QPoint(0, 0), upright / 3), QRect(QPoint(97, 203), QSize(301, 171)),
               QRect(QPoint(upright.width() - 130, upright.height() - 90), QSize(130, 90))};
    for (const QRect &region : regions) {
        for (int shrink : {1, 2}) {
            const QSize output = region.size() / shrink;
            const QImage kept = cache.decodeRegion(jpeg, region, output);
            const QImage direct = decodeJpegRegion(jpeg, region, output);
            QCOMPARE(kept.size(), output);
            const int difference = largestDifference(kept, direct);
            QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));
        }
    }
    // The scans were read once, for the first; the direct decodes read them once each.
    QVERIFY(cache.holds());
    QCOMPARE(DecodeCounts::wholeDecodes() - before, quint64(1));

    // Another photo's bytes take the place of the first's; a baseline photo has none to keep.
    const QByteArray other = photoLikeJpeg(QSize(640, 480), true, 90);
    QVERIFY(!cache.decodeRegion(other, QRect(0, 0, 64, 64), QSize(64, 64)).isNull());
    QVERIFY(cache.decodeRegion(photoLikeJpeg(QSize(640, 480), false, 90), QRect(0, 0, 64, 64),
                               QSize(64, 64))
                    .isNull());
    QVERIFY(!cache.holds());
    QVERIFY(cache.decodeRegion(jpeg, QRect(QPoint(upright.width() - 10, 0), QSize(20, 20)),
                               QSize(20, 20))
                    .isNull());
}

void tst_PhotoDecodes::keptRegionInBandsIsTheWholeDecode_data()
{
    QTest::addColumn<QSize>("size"); // as stored
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<int>("shrink"); // output = region / shrink
    // A region of the photo's whole height is cut into several bands on any machine (two for each
    // of the pool's two threads or more); the edges between them must not show. The photos' sides
    // are no whole number of blocks, so the last band's edge is the photo's too.
    const QSize odd(1201, 803);
    QTest::newRow("whole height, full size") << odd << 1 << QRect(0, 0, 1201, 803) << 1;
    QTest::newRow("off the block grid") << odd << 1 << QRect(37, 21, 1003, 771) << 1;
    // Halved, the whole photo's decode at 4/8 is the reference only if it needs no scaling.
    QTest::newRow("half size") << QSize(1200, 802) << 1 << QRect(100, 0, 800, 802) << 2;
    QTest::newRow("stored sideways") << odd << 6 << QRect(13, 40, 700, 1100) << 1;
}

void tst_PhotoDecodes::keptRegionInBandsIsTheWholeDecode()
{
    QFETCH(QSize, size);
    QFETCH(int, orientation);
    QFETCH(QRect, region);
    QFETCH(int, shrink);
    const QByteArray jpeg = withOrientation(photoLikeJpeg(size, true, 92), orientation);
    const QSize upright = readPhotoHeader(jpeg).size;
    const QSize output = region.size() / shrink;
    CoefficientCache cache;
    const QImage kept = cache.decodeRegion(jpeg, region, output);
    QCOMPARE(kept.size(), output);
    // libjpeg's own decode of the whole photo at the same scale, and the region's part of it.
    const QSize scaled((upright.width() + shrink - 1) / shrink,
                       (upright.height() + shrink - 1) / shrink);
    const QImage whole = decodeJpegRegion(jpeg, QRect(QPoint(0, 0), upright), scaled);
    QCOMPARE(whole.size(), scaled);
    QCOMPARE(largestDifference(kept, whole.copy(QRect(region.topLeft() / shrink, output))), 0);
}

void tst_PhotoDecodes::keptRegionNoLongerWantedIsLeftUndone()
{
    // Rows enough for several bands.
    const QByteArray jpeg = photoLikeJpeg(QSize(640, 1280), true, 90);
    const QRect region(64, 96, 320, 1024);
    CoefficientCache cache;
    const QImage wanted = cache.decodeRegion(jpeg, region, region.size());
    QCOMPARE(wanted.size(), region.size());
    // The view moved on before the part's bands began: none is decoded, and nothing is returned.
    const quint64 before = DecodeCounts::regionPixels();
    int asked = 0;
    QVERIFY(cache.decodeRegion(jpeg, region, region.size(), [&asked] {
                     ++asked;
                     return false;
                 }).isNull());
    QVERIFY(asked > 0);
    QCOMPARE(DecodeCounts::regionPixels(), before);
    // Still wanted, the same part again in full.
    QCOMPARE(cache.decodeRegion(jpeg, region, region.size(), [] { return true; }), wanted);
}

void tst_PhotoDecodes::restartBandsAreTheWholeDecode_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QSize>("box");
    // libjpeg's n/8 that covers the fitted size (upright); the box itself where it fits exactly.
    QTest::addColumn<QSize>("decoded");
    // Sides that are no whole number of MCUs, so the last band ends at the photo's edge.
    const QSize odd(1201, 803);
    const int row = (1201 + 15) / 16; // MCUs across at 4:2:0
    const QByteArray marked = restartMarkedJpeg(odd, row);
    QTest::newRow("a marker every MCU row") << marked << odd << odd;
    // Three MCUs a marker: a cut every three rows, where an interval ends with a row.
    QTest::newRow("every three MCUs") << restartMarkedJpeg(odd, 3) << odd << odd;
    QTest::newRow("grey, every block row")
            << restartMarkedJpeg(odd, (1201 + 7) / 8, true) << odd << odd;
    QTest::newRow("half size") << restartMarkedJpeg(QSize(1200, 802), 75) << QSize(600, 401)
                               << QSize(600, 401);
    QTest::newRow("an eighth") << restartMarkedJpeg(QSize(1600, 1200), 100) << QSize(200, 150)
                               << QSize(200, 150);
    QTest::newRow("stored sideways")
            << withOrientation(marked, 6) << QSize(803, 1201) << QSize(803, 1201);
    // Between two of libjpeg's scales: the bands shrink their rows to the fitted size.
    const QByteArray even = restartMarkedJpeg(QSize(1200, 802), 75);
    QTest::newRow("shrunk from 4/8") << even << QSize(560, 560) << QSize(600, 401);
    QTest::newRow("shrunk from 1/8")
            << restartMarkedJpeg(QSize(1600, 1200), 100) << QSize(120, 120) << QSize(200, 150);
    QTest::newRow("shrunk, stored sideways")
            << withOrientation(even, 6) << QSize(560, 560) << QSize(401, 600);
}

void tst_PhotoDecodes::restartBandsAreTheWholeDecode()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QSize, box);
    QFETCH(QSize, decoded);
    // Enough groups for several bands on any machine (two for each of the pool's threads).
    QVERIFY(readRestartLayout(jpeg).groups() >= 8);
    const quint64 before = DecodeCounts::wholeDecodes();
    QSize full;
    const QImage banded = decodeRestartBandsFitted(jpeg, box, &full);
    QCOMPARE(full, readPhotoHeader(jpeg).size);
    const QSize shown = fittedSize(full, box);
    QCOMPARE(banded.size(), shown);
    QCOMPARE(DecodeCounts::wholeDecodes() - before, quint64(1));
    // libjpeg's own decode of the whole photo at that scale, shrunk in one go where it must be.
    const QImage whole = decodeJpegRegion(jpeg, QRect(QPoint(0, 0), full), decoded);
    QCOMPARE(whole.size(), decoded);
    const QImage reference = decoded == shown ? whole : areaScaled(whole, shown);
    // The bands shrink a sideways photo before it is turned, and the sums run the other way
    // round: a rounding may land one apart.
    const int allowed = decoded != shown && readExif(jpeg).orientation != 1 ? 1 : 0;
    QVERIFY2(largestDifference(banded, reference) <= allowed,
             qPrintable(QString("%1 apart").arg(largestDifference(banded, reference))));
    // The photo window's fitted decode takes this way.
    QVERIFY(largestDifference(decodeFittedOnce(jpeg, box).image, reference) <= allowed);
}

void tst_PhotoDecodes::restartBandsRefuse_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    const QSize size(640, 480);
    const QByteArray marked = restartMarkedJpeg(size, 40);
    // The third restart marker given the number of the fourth.
    QByteArray outOfTurn = marked;
    const qsizetype third = outOfTurn.indexOf(QByteArray("\xff\xd2", 2));
    QVERIFY(third > 0);
    outOfTurn[third + 1] = char(0xd3);
    QTest::newRow("progressive") << photoLikeJpeg(size, true);
    QTest::newRow("no restart markers") << photoLikeJpeg(size, false);
    // One interval for the whole frame: no cut falls on a row's start inside it.
    QTest::newRow("one interval") << restartMarkedJpeg(size, 40 * 30);
    QTest::newRow("a marker out of turn") << outOfTurn;
    QTest::newRow("cut short") << marked.left(marked.size() * 2 / 3);
    QTest::newRow("no end") << marked.left(marked.size() - 2);
    QTest::newRow("headers only") << marked.left(marked.indexOf(QByteArray("\xff\xda", 2)) + 12);
}

void tst_PhotoDecodes::restartBandsRefuse()
{
    QFETCH(QByteArray, jpeg);
    const QSize box(320, 240);
    QVERIFY(!readRestartLayout(jpeg).isValid());
    QVERIFY(decodeRestartBandsFitted(jpeg, box).isNull());
    // Refused here, the photo is the usual decode's (a progressive one the buffered decode's).
    const FittedPhoto photo = decodeFittedOnce(jpeg, box);
    const QImage usual = jpegScanCount(jpeg) > 1 ? decodeProgressiveFitted(jpeg, box)
                                                 : decodeFittedOrRough(jpeg, box).image;
    QCOMPARE(photo.image.size(), usual.size());
    QCOMPARE(largestDifference(photo.image, usual), 0);
}

void tst_PhotoDecodes::areaShrinkIsQtsSmoothShrink_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("a little, as between two of libjpeg's scales")
            << QSize(1500, 1125) << QSize(1432, 1074);
    QTest::newRow("half") << QSize(800, 600) << QSize(400, 300);
    QTest::newRow("no whole ratio") << QSize(1001, 751) << QSize(333, 250);
    QTest::newRow("one side only") << QSize(640, 480) << QSize(640, 123);
    QTest::newRow("to one pixel") << QSize(97, 61) << QSize(1, 1);
}

void tst_PhotoDecodes::areaShrinkIsQtsSmoothShrink()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    const QImage photo = QImage::fromData(photoLikeJpeg(from, false, 92))
                                 .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(photo.size(), from);
    const QImage ours = areaScaled(photo, to);
    QCOMPARE(ours.size(), to);
    const QImage qts = photo.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(largestDifference(ours, qts) <= 1,
             qPrintable(QString("%1 apart").arg(largestDifference(ours, qts))));
    // Flat stays flat, white included (weights a hair over one must not wrap it).
    for (const QRgb colour : {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(17, 128, 254)}) {
        QImage flat(from, QImage::Format_RGB32);
        flat.fill(colour);
        QImage expected(to, QImage::Format_RGB32);
        expected.fill(colour);
        QCOMPARE(largestDifference(areaScaled(flat, to), expected), 0);
    }
}

QTEST_MAIN(tst_PhotoDecodes)
#include "tst_photodecodes.moc"
