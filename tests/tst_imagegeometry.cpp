// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/photonavigator.h"
#include "decode/photoreader.h"
#include "imageview/imagegeometry.h"
#include "imageview/photogestures.h"
#include "imageview/photosharpener.h"

#include <QTest>

// The photo window's pure logic: where the photo goes, how zoom and pan move it, which rows are
// neighbours, how upright regions map to stored pixels, and what raw touches amount to.
class tst_ImageGeometry : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each test slot with the slot of the same name plus _data, runs that one first
    // to fill a table, then calls the test once per row. Both names must change together, or the
    // test loses its rows.
    void fittedTransform_data();
    void fittedTransform();
    void maxScaleReachesFullResolution_data();
    void maxScaleReachesFullResolution();
    void zoomAboutKeepsAnchor_data();
    void zoomAboutKeepsAnchor();
    void clampedTransform_data();
    void clampedTransform();
    void visiblePhotoRect_data();
    void visiblePhotoRect();
    void detailPlan_data();
    void detailPlan();
    void drawnOneToOne_data();
    void drawnOneToOne();
    void neighbourRow_data();
    void neighbourRow();
    void storedRectOfEachOrientation_data();
    void storedRectOfEachOrientation();

    void gesturesTapAndDoubleTap_data();
    void gesturesTapAndDoubleTap();
    void gesturesDragWithSpeed();
    void gesturesSecondFingerTurnsDragIntoPinch();
};

// The expected rectangles are in logical pixels, whatever the device pixel ratio of the row.
void tst_ImageGeometry::fittedTransform_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<QRectF>("shown");
    // The smaller ratio wins: 800 / 4000 = 0.2 but 405 / 3000 = 0.135, so the photo shows at 540 x
    // 405 and the 260 pixels left over in width split into 130 on each side.
    QTest::newRow("landscape into wide area, height bound")
            << QSize(4000, 3000) << QSizeF(800, 405) << 1.0 << QRectF(130, 0, 540, 405);
    QTest::newRow("portrait into wide area")
            << QSize(480, 640) << QSizeF(800, 424) << 1.0 << QRectF(241, 0, 318, 424);
    QTest::newRow("small photo is scaled up")
            << QSize(64, 48) << QSizeF(640, 480) << 1.0 << QRectF(0, 0, 640, 480);
    QTest::newRow("device pixels: twice the pixels, same place")
            << QSize(4000, 3000) << QSizeF(400, 300) << 2.0 << QRectF(0, 0, 400, 300);
    // The area is 801 x 600 device pixels and the photo takes 600 x 600. The 201 left over would
    // put the edge at 100.5, so it goes to device pixel 100, which is 50 logical; plain centring
    // would give 50.25 and blur the photo across two pixels.
    QTest::newRow("odd device difference centres on the device grid")
            << QSize(1000, 1000) << QSizeF(400.5, 300) << 2.0 << QRectF(50, 0, 300, 300);
    // At scale 0.1 the height is a tenth of a pixel. The top edge is placed as for a height of one
    // whole pixel: (100 - 1) / 2 = 49.5, taken down to 49, where centring the true height would
    // give 49.95.
    QTest::newRow("sliver keeps a pixel")
            << QSize(1000, 1) << QSizeF(100, 100) << 1.0 << QRectF(0, 49, 100, 0.1);
}

void tst_ImageGeometry::fittedTransform()
{
    QFETCH(QSize, photo);
    QFETCH(QSizeF, area);
    QFETCH(double, dpr);
    QFETCH(QRectF, shown);

    // The leading :: is needed here and in the other tests that share a function's name: inside
    // the class the plain name finds the test slot, which hides the free function under test.
    const ViewTransform fit = ::fittedTransform(photo, area, dpr);
    const QRectF actual = fit.shownRect(photo);
    QVERIFY2(qAbs(actual.left() - shown.left()) < 0.01 && qAbs(actual.top() - shown.top()) < 0.01,
             qPrintable(QString("at %1,%2").arg(actual.left()).arg(actual.top())));
    // Height gets a looser limit than width because one scale serves both sides. With the width
    // landing on whole device pixels, the height that follows from it may be up to half a pixel
    // off.
    QVERIFY2(qAbs(actual.width() - shown.width()) < 0.01
                     && qAbs(actual.height() - shown.height()) < 0.51,
             qPrintable(QString("size %1x%2").arg(actual.width()).arg(actual.height())));
    // The fitted view is where the fit zoom starts: its scale is the one fitScale finds, to within
    // a device pixel's rounding.
    QVERIFY(qAbs(fit.scale - fitScale(photo, area)) * photo.width() <= 1.0 / dpr);
}

void tst_ImageGeometry::maxScaleReachesFullResolution_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<double>("expected");
    // 800 x 480 area throughout.
    QTest::newRow("12 MP at 1: one photo pixel per pixel") << QSize(4000, 3000) << 1.0 << 1.0;
    // The fit is min(800 / 4000, 480 / 3000) = 0.16, and 2.5 times that is only 0.4. One photo
    // pixel per device pixel needs 1 / 2 = 0.5, so the larger value sets the limit.
    QTest::newRow("12 MP at 2: one photo pixel per device pixel")
            << QSize(4000, 3000) << 2.0 << 0.5;
    // Here the fit is already 2, beyond full resolution, so a limit of 1 would leave no room to
    // zoom in. 2.5 times the fit gives 5.
    QTest::newRow("small photo: 2.5 times the fit") << QSize(400, 240) << 1.0 << 5.0;
}

void tst_ImageGeometry::maxScaleReachesFullResolution()
{
    QFETCH(QSize, photo);
    QFETCH(double, dpr);
    QFETCH(double, expected);
    const double max = maxScale(photo, QSizeF(800, 480), dpr);
    QCOMPARE(max, expected);
    QVERIFY(max >= fitScale(photo, QSizeF(800, 480)) * DoubleTapZoom - 1e-9 || max * dpr >= 1.0);
}

void tst_ImageGeometry::zoomAboutKeepsAnchor_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("newScale");
    QTest::addColumn<QPointF>("anchor");
    // The anchor covers photo point (400 / 0.2, 300 / 0.2) = (2000, 1500). To keep it there at
    // scale 0.5 the offset has to become (400 - 1000, 300 - 750) = (-600, -450).
    QTest::newRow("in about the centre") << 0.2 << QPointF(0, 0) << 0.5 << QPointF(400, 300);
    // The anchor lies outside the photo, at photo point (-50, -100). The zoom must still hold it,
    // moving the offset to (50, 100), so no clamping may happen inside zoomedAbout.
    QTest::newRow("in about a corner") << 0.2 << QPointF(10, 20) << 1.0 << QPointF(0, 0);
    QTest::newRow("out about an off-centre point")
            << 1.0 << QPointF(-1200, -900) << 0.25 << QPointF(123.5, 401);
    QTest::newRow("same scale moves nothing") << 0.5 << QPointF(-3, 7) << 0.5 << QPointF(50, 50);
}

void tst_ImageGeometry::zoomAboutKeepsAnchor()
{
    QFETCH(double, scale);
    QFETCH(QPointF, offset);
    QFETCH(double, newScale);
    QFETCH(QPointF, anchor);
    const ViewTransform before {scale, offset};
    const ViewTransform after = zoomedAbout(before, newScale, anchor);
    QCOMPARE(after.scale, newScale);
    // The check goes through the photo: find the photo point under the anchor before the zoom,
    // then see where the new transform draws that same point. It needs no expected offset in the
    // table.
    const QPointF under = before.toPhoto(anchor);
    const QPointF still = after.toWidget(under);
    QVERIFY2(qAbs(still.x() - anchor.x()) < 1e-9 && qAbs(still.y() - anchor.y()) < 1e-9,
             qPrintable(QString("moved to %1,%2").arg(still.x()).arg(still.y())));
    // Holding the anchor to within 1e-9 could still hide a small drift, so with an unchanged scale
    // the offset itself is compared too.
    if (scale == newScale)
        QCOMPARE(after.offset, offset);
}

void tst_ImageGeometry::clampedTransform_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("expected");
    // A 1000 x 500 photo in an 800 x 600 area.
    QTest::newRow("wider side within bounds stays") << QPointF(-100, 0) << 1.0 << QPointF(-100, 50);
    // At scale 1 the photo is 1000 wide in 800, so x may run from 800 - 1000 = -200 to 0, and 30
    // comes back to 0. The height of 500 is less than 600, so y is centred at 50 whatever was
    // asked.
    QTest::newRow("gap at the left closes") << QPointF(30, 0) << 1.0 << QPointF(0, 50);
    QTest::newRow("gap at the right closes") << QPointF(-500, 0) << 1.0 << QPointF(-200, 50);
    // At scale 0.5 the photo is 500 x 250 and fits on both sides, so the requested offset is
    // ignored: (800 - 500) / 2 = 150 and (600 - 250) / 2 = 175.
    QTest::newRow("narrower side is centred however moved")
            << QPointF(-999, 999) << 0.5 << QPointF(150, 175);
    // The photo is 2000 x 1000, so x stops at 800 - 2000 = -1200 and y, limited to -400 to 0,
    // comes back from 100 to 0. Each side is clamped by itself.
    QTest::newRow("both sides wider") << QPointF(-5000, 100) << 2.0 << QPointF(-1200, 0);
}

void tst_ImageGeometry::clampedTransform()
{
    QFETCH(QPointF, offset);
    QFETCH(double, scale);
    QFETCH(QPointF, expected);
    const ViewTransform clamped
            = ::clampedTransform({scale, offset}, QSize(1000, 500), QSizeF(800, 600));
    QCOMPARE(clamped.scale, scale);
    QCOMPARE(clamped.offset, expected);
}

void tst_ImageGeometry::visiblePhotoRect_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("margin");
    QTest::addColumn<QRect>("expected");
    // A 4000 x 3000 photo in an 800 x 600 area.
    QTest::newRow("fitted: all of it") << 0.2 << QPointF(0, 0) << 0.0 << QRect(0, 0, 4000, 3000);
    QTest::newRow("100 %, top left") << 1.0 << QPointF(0, 0) << 0.0 << QRect(0, 0, 800, 600);
    QTest::newRow("100 %, inside")
            << 1.0 << QPointF(-1000, -500) << 0.0 << QRect(1000, 500, 800, 600);
    // The view spans x 1000.5 to 1800.5, which widens to 1000 to 1801, hence 801 pixels. Rounding
    // to nearest could drop a photo pixel that is partly in view.
    QTest::newRow("fractional edges round outward")
            << 1.0 << QPointF(-1000.5, -500.5) << 0.0 << QRect(1000, 500, 801, 601);
    // The margin is a share of the view, added on each side: 200 pixels in x and 150 in y. So x
    // runs from -200 to 1000, cut to start at 0, and y from 350 to 1250.
    QTest::newRow("margin, cut at the photo's edge")
            << 1.0 << QPointF(0, -500) << 0.25 << QRect(0, 350, 1000, 900);
    // Offsets are in widget units and the result in photo pixels, so both position and size are
    // divided by the scale: 2000 / 2 = 1000 and 800 / 2 = 400.
    QTest::newRow("200 %") << 2.0 << QPointF(-2000, -2000) << 0.0 << QRect(1000, 1000, 400, 300);
}

void tst_ImageGeometry::visiblePhotoRect()
{
    QFETCH(double, scale);
    QFETCH(QPointF, offset);
    QFETCH(double, margin);
    QFETCH(QRect, expected);
    QCOMPARE(::visiblePhotoRect({scale, offset}, QSize(4000, 3000), QSizeF(800, 600), margin),
             expected);
}

void tst_ImageGeometry::detailPlan_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<QRect>("detailRegion"); // of the detail at hand, empty for none
    QTest::addColumn<QSize>("detailSize");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QSize>("outputSize");
    // A 4000 x 3000 photo in an 800 x 600 area, its whole decode fitted: 800 x 600 device pixels
    // at ratio 1, 1600 x 1200 at ratio 2.
    const QRect none;
    // The view at offset (-1000, -500) is (1000, 500, 800 x 600); a quarter of its size on each
    // side, 200 and 150, gives this region.
    const QRect aroundCentre(800, 350, 1200, 900); // the view at 100 % below, and a margin
    QTest::newRow("the fit's density: needless") << 0.2 << QPointF() << 1.0 << none << QSize()
                                                 << int(DetailPlan::Needless) << none << QSize();
    // The view spans x from about 667 to 3333, and a quarter of that width on each side reaches
    // both edges of the photo; the height works out alike. The output is 4000 x 0.3 = 1200 by 900.
    QTest::newRow("a little zoom: the whole photo again")
            << 0.3 << QPointF(-200, -150) << 1.0 << none << QSize() << int(DetailPlan::Decode)
            << QRect(0, 0, 4000, 3000) << QSize(1200, 900);
    QTest::newRow("100 %: the part in view and a margin")
            << 1.0 << QPointF(-1000, -500) << 1.0 << none << QSize() << int(DetailPlan::Decode)
            << aroundCentre << QSize(1200, 900);
    // The view now covers x 1100 to 1900 and y 450 to 1050, still inside the region at hand, which
    // runs to 2000 and 1250. Small pans therefore cost no new decode.
    QTest::newRow("panned within the margin: kept")
            << 1.0 << QPointF(-1100, -450) << 1.0 << aroundCentre << QSize(1200, 900)
            << int(DetailPlan::Kept) << none << QSize();
    // The view reaches x = 2100, past the region's end at 2000. The new region is laid around the
    // new view, starting at 1300 - 200 = 1100.
    QTest::newRow("panned past the margin: decoded again")
            << 1.0 << QPointF(-1300, -500) << 1.0 << aroundCentre << QSize(1200, 900)
            << int(DetailPlan::Decode) << QRect(1100, 350, 1200, 900) << QSize(1200, 900);
    // The region at hand still covers the view, but it was decoded to 600 pixels for 1200 device
    // pixels. Coverage alone is not enough to keep a detail; its density must suffice as well.
    QTest::newRow("zoomed on from the detail's density: decoded again")
            << 1.0 << QPointF(-1000, -500) << 1.0 << aroundCentre << QSize(600, 450)
            << int(DetailPlan::Decode) << aroundCentre << QSize(1200, 900);
    QTest::newRow("ratio 2, the fit's density: needless")
            << 0.2 << QPointF() << 2.0 << none << QSize() << int(DetailPlan::Needless) << none
            << QSize();
    // The view is 1600 x 1200 photo pixels from (1000, 500), and the margin adds 400 and 300 on
    // each side. The output counts device pixels: 2400 x 0.5 x 2 = 2400.
    QTest::newRow("ratio 2, one photo pixel a device pixel: a region")
            << 0.5 << QPointF(-500, -250) << 2.0 << none << QSize() << int(DetailPlan::Decode)
            << QRect(600, 200, 2400, 1800) << QSize(2400, 1800);
}

void tst_ImageGeometry::detailPlan()
{
    QFETCH(double, scale);
    QFETCH(QPointF, offset);
    QFETCH(double, dpr);
    QFETCH(QRect, detailRegion);
    QFETCH(QSize, detailSize);
    QFETCH(int, kind);
    QFETCH(QRect, region);
    QFETCH(QSize, outputSize);
    const QSize photo(4000, 3000);
    const QSizeF area(800, 600);
    // The photo and the area are both 4:3, so the fitted whole decode fills the area exactly and
    // its size is simply the area in device pixels.
    const DetailPlan plan = planDetail({scale, offset}, photo, area, dpr, (area * dpr).toSize(),
                                       detailRegion, detailSize);
    QCOMPARE(int(plan.kind), kind);
    // In rows of another kind the region and output size columns hold null placeholders, so they
    // are compared only when a decode is planned.
    if (kind == DetailPlan::Decode) {
        QCOMPARE(plan.region, region);
        QCOMPARE(plan.outputSize, outputSize);
    }
}

void tst_ImageGeometry::drawnOneToOne_data()
{
    QTest::addColumn<QSizeF>("deviceSize");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<bool>("oneToOne");
    // The zoom's full detail: the part's own pixels over as many device pixels.
    QTest::newRow("exact") << QSizeF(2149, 4141) << QSize(2149, 4141) << true;
    // The output size rounded from the scaled region: less than half a pixel over the whole side.
    QTest::newRow("rounded") << QSizeF(2148.6, 4141.4) << QSize(2149, 4141) << true;
    // Both sides have to match: this row and the next are each a whole pixel off on one side only,
    // and that is enough to refuse.
    QTest::newRow("a pixel short in width") << QSizeF(2148, 4141) << QSize(2149, 4141) << false;
    QTest::newRow("a pixel over in height") << QSizeF(2149, 4142) << QSize(2149, 4141) << false;
    // Half way into 100 %: filtered.
    QTest::newRow("enlarged") << QSizeF(3223.5, 6211.5) << QSize(2149, 4141) << false;
    // A default QSize is invalid, -1 x -1, and must not count as a match for an empty drawing.
    QTest::newRow("no image") << QSizeF(0, 0) << QSize() << false;
}

void tst_ImageGeometry::drawnOneToOne()
{
    QFETCH(QSizeF, deviceSize);
    QFETCH(QSize, imageSize);
    QFETCH(bool, oneToOne);
    QCOMPARE(::drawnOneToOne(deviceSize, imageSize), oneToOne);
}

void tst_ImageGeometry::neighbourRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("next") << 1 << 1 << 3 << 2;
    QTest::newRow("previous") << 1 << -1 << 3 << 0;
    QTest::newRow("past the last: no wrap") << 2 << 1 << 3 << -1;
    QTest::newRow("before the first: no wrap") << 0 << -1 << 3 << -1;
    QTest::newRow("only row") << 0 << 1 << 1 << -1;
    // Adding the step to -1 gives 0, which looks like a valid row. The starting row has to be
    // checked too, not just the result.
    QTest::newRow("no row shown") << -1 << 1 << 3 << -1;
    QTest::newRow("row gone past the end") << 5 << -1 << 3 << -1;
}

void tst_ImageGeometry::neighbourRow()
{
    QFETCH(int, row);
    QFETCH(int, step);
    QFETCH(int, count);
    QFETCH(int, expected);
    QCOMPARE(::neighbourRow(row, step, count), expected);
}

void tst_ImageGeometry::storedRectOfEachOrientation_data()
{
    QTest::addColumn<int>("transformation");
    QTest::addColumn<QRect>("expected");
    // Stored 300 x 200; the upright region (10, 5, 30 x 20) lies near the upright top-left
    // corner, which each turn and mirror puts at a different corner of the stored pixels.
    using T = QImageIOHandler;
    QTest::newRow("none") << int(T::TransformationNone) << QRect(10, 5, 30, 20);
    // The left edge is measured from the other side: 300 - 10 - 30 = 260. A flip does the same in
    // height: 200 - 5 - 20 = 175.
    QTest::newRow("mirror") << int(T::TransformationMirror) << QRect(260, 5, 30, 20);
    QTest::newRow("flip") << int(T::TransformationFlip) << QRect(10, 175, 30, 20);
    QTest::newRow("rotate 180") << int(T::TransformationRotate180) << QRect(260, 175, 30, 20);
    // Sideways: upright is 200 x 300.
    QTest::newRow("rotate 90") << int(T::TransformationRotate90) << QRect(5, 160, 20, 30);
    // The axes swap, so the region becomes 20 x 30. Upright y = 5 counts from the stored right
    // edge, 300 - 5 - 20 = 275, and upright x = 10 becomes stored y.
    QTest::newRow("rotate 270") << int(T::TransformationRotate270) << QRect(275, 10, 20, 30);
    QTest::newRow("mirror and rotate 90")
            << int(T::TransformationMirrorAndRotate90) << QRect(275, 160, 20, 30);
    QTest::newRow("flip and rotate 90")
            << int(T::TransformationFlipAndRotate90) << QRect(5, 10, 20, 30);
}

void tst_ImageGeometry::storedRectOfEachOrientation()
{
    QFETCH(int, transformation);
    QFETCH(QRect, expected);
    PhotoHeader header;
    header.storedSize = QSize(300, 200);
    header.transformation = QImageIOHandler::Transformations(transformation);
    // QImageIOHandler's transformations are bit flags, and the Rotate90 bit is set in all four
    // sideways ones, 270 degrees included. This one test therefore decides whether width and
    // height swap.
    header.size = transformation & QImageIOHandler::TransformationRotate90 ? QSize(200, 300)
                                                                           : QSize(300, 200);
    QCOMPARE(storedRect(QRect(10, 5, 30, 20), header), expected);
    // The whole photo maps to all the stored pixels.
    QCOMPARE(storedRect(QRect(QPoint(0, 0), header.size), header), QRect(0, 0, 300, 200));
}

void tst_ImageGeometry::gesturesTapAndDoubleTap_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<QPointF>("secondAt");
    QTest::addColumn<bool>("doubleTap");
    QTest::newRow("quick, same place") << 150 << QPointF(102, 99) << true;
    // The gap runs from lift to lift. The second press comes only 390 ms after the first lift, but
    // the second lift comes 450 ms after it, and this must count as too slow.
    QTest::newRow("too slow") << 450 << QPointF(100, 100) << false;
    QTest::newRow("too far") << 150 << QPointF(200, 100) << false;
}

void tst_ImageGeometry::gesturesTapAndDoubleTap()
{
    QFETCH(int, gap);
    QFETCH(QPointF, secondAt);
    QFETCH(bool, doubleTap);
    using Step = PhotoGestures::Step;
    PhotoGestures gestures(8, 400, 40);
    QVERIFY(gestures.press(0, {100, 100}, 1000).isEmpty());
    const QList<Step> first = gestures.release(0, {101, 101}, 1080);
    QCOMPARE(first.size(), 1);
    // The first tap is reported at once, without waiting for a possible second. A receiver
    // therefore gets Tap and then DoubleTap, and its handling of the first must bear being
    // followed by the second.
    QCOMPARE(first.first().kind, Step::Tap);

    gestures.press(0, secondAt, 1080 + gap - 60);
    const QList<Step> second = gestures.release(0, secondAt, 1080 + gap);
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.first().kind, doubleTap ? Step::DoubleTap : Step::Tap);
    QCOMPARE(second.first().pos, secondAt);

    // A third quick tap starts over rather than making a second double tap.
    if (doubleTap) {
        // This tap lifts 100 ms after the previous one at the same place, so time and distance
        // alone would pair them. The double tap has to clear the remembered tap.
        gestures.press(0, secondAt, 1080 + gap + 50);
        QCOMPARE(gestures.release(0, secondAt, 1080 + gap + 100).first().kind, Step::Tap);
    }
}

void tst_ImageGeometry::gesturesDragWithSpeed()
{
    using Step = PhotoGestures::Step;
    PhotoGestures gestures(8, 400, 40);
    gestures.press(0, {400, 200}, 0);
    QVERIFY(gestures.move(0, {395, 200}, 10).isEmpty()); // within the slop: still a press
    QList<Step> steps = gestures.move(0, {380, 202}, 20);
    // One move that leaves the slop yields two steps. The drag starts at the press point, not
    // where the slop was left, and the first delta is the full (-20, 2), so the photo catches up
    // with the finger.
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(0).kind, Step::DragStart);
    QCOMPARE(steps.at(0).pos, QPointF(400, 200));
    QCOMPARE(steps.at(1).kind, Step::Drag);
    QCOMPARE(steps.at(1).delta, QPointF(-20, 2));
    for (int i = 1; i <= 10; ++i)
        gestures.move(0, {380.0 - 20 * i, 202}, 20 + 10 * i);
    steps = gestures.release(0, {180, 202}, 120);
    QCOMPARE(steps.size(), 1);
    QCOMPARE(steps.first().kind, Step::DragEnd);
    QVERIFY(!steps.first().cancelled);
    // The delta is the total since the press, 180 - 400 = -220, not the distance since the last
    // move. Adding up the deltas of a drag would count movement twice.
    QCOMPARE(steps.first().delta, QPointF(-220, 2));
    // Two pixels a millisecond to the left over the last moves.
    QVERIFY2(qAbs(steps.first().velocity.x() + 2.0) < 0.05,
             qPrintable(QString::number(steps.first().velocity.x())));

    // Held still before lifting: no speed left to fling with.
    gestures.press(0, {400, 200}, 1000);
    gestures.move(0, {300, 200}, 1010);
    // The lift comes 490 ms after the last move. The time of the release has to enter the speed,
    // or the fast 100 pixel move before the pause would still cause a fling.
    steps = gestures.release(0, {300, 200}, 1500);
    QCOMPARE(steps.first().velocity, QPointF());
}

void tst_ImageGeometry::gesturesSecondFingerTurnsDragIntoPinch()
{
    using Step = PhotoGestures::Step;
    PhotoGestures gestures(8, 400, 40);
    // The touch ids 3 and 7 are neither zero-based nor adjacent, so they must be treated as keys
    // and not as positions in a list.
    gestures.press(3, {100, 100}, 0);
    gestures.move(3, {130, 100}, 10);
    // The drag ends before the pinch starts, and it is marked cancelled so that it isn't taken for
    // a finished one. The pinch centre is midway between the fingers' current places: (130 + 230)
    // / 2 = 180.
    QList<Step> steps = gestures.press(7, {230, 100}, 20);
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(0).kind, Step::DragEnd);
    QVERIFY(steps.at(0).cancelled);
    QCOMPARE(steps.at(1).kind, Step::PinchStart);
    QCOMPARE(steps.at(1).pos, QPointF(180, 100));

    // Fingers twice as far apart, centre moved: scale 2 about the new centre.
    steps = gestures.move(3, {80, 120}, 30);
    // The fingers were 100 apart when the pinch began and are 200 apart now, so the scale is 2. It
    // is relative to the start of the pinch: the move just before had already brought them to
    // about 151 apart.
    steps = gestures.move(7, {280, 120}, 30);
    QCOMPARE(steps.size(), 1);
    QCOMPARE(steps.first().kind, Step::Pinch);
    QCOMPARE(steps.first().scale, 2.0);
    QCOMPARE(steps.first().pos, QPointF(180, 120));

    // One finger up ends the pinch; the other one's moves and release then do nothing.
    steps = gestures.release(7, {280, 120}, 40);
    QCOMPARE(steps.size(), 1);
    QCOMPARE(steps.first().kind, Step::PinchEnd);
    // The remaining finger travels far beyond the slop here, yet no drag may begin, or the photo
    // would jump as the fingers leave one after the other. A new gesture needs all fingers up
    // first.
    QVERIFY(gestures.move(3, {10, 10}, 50).isEmpty());
    QVERIFY(gestures.release(3, {10, 10}, 60).isEmpty());
    QVERIFY(!gestures.isActive());
}

// This main creates no application object, which is enough while the tests touch only plain
// geometry and gesture values. A test that needs widgets or an event loop would need another main
// macro. The moc include below belongs to the class, as Q_OBJECT is used in a source file.
QTEST_APPLESS_MAIN(tst_ImageGeometry)
#include "tst_imagegeometry.moc"
