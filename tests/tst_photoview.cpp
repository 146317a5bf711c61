// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "browser/photonavigator.h"
#include "browser/roles.h"
#include "browser/thumbnailicon.h"
#include "decode/decodebudget.h"
#include "decode/photoreader.h"
#include "imageview/imagegeometry.h"
#include "imageview/imagewidget.h"
#include "testsupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <algorithm>

using namespace TestSupport;

namespace {

// Counts the mouse events a widget gets, to show that fingers make none.
class MouseCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            ++count;
            break;
        default:
            break;
        }
        return false;
    }
};

// Grey-level stripes one pixel wide, or squares of side pixels.
QByteArray stripesJpeg(const QSize &size, int side)
{
    QImage image(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            line[x] = ((x / side + (side > 1 ? y / side : 0)) % 2) ? 230 : 20;
    }
    return jpegOf(image, 100);
}

// The largest difference in grey between neighbouring pixels along a line through the middle of
// rect: high where single pixels of the photo reach the screen, low where they were blurred.
int contrastAcross(const QImage &image, const QRect &rect)
{
    int most = 0;
    const int y = rect.center().y();
    for (int x = rect.left() + 1; x <= rect.right(); ++x)
        most = qMax(most, qAbs(qGray(image.pixel(x, y)) - qGray(image.pixel(x - 1, y))));
    return most;
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
}

bool near(const QPointF &a, const QPointF &b, double tolerance)
{
    return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
}

// One widget pixel at the fit, in photo pixels: how far a point may drift by rounding.
double onePixel(const ImageWidget *view)
{
    return 1.0 / fitScale(view->photoSize(), view->size());
}

// The bounding box of the pixels close to colour.
QRect paintedRect(const QImage &image, const QColor &colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixelColor(x, y), colour))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

bool nearRect(const QRect &a, const QRect &b)
{
    return qAbs(a.left() - b.left()) <= 1 && qAbs(a.top() - b.top()) <= 1
            && qAbs(a.right() - b.right()) <= 1 && qAbs(a.bottom() - b.bottom()) <= 1;
}

// A photo window over a list of its own, as one over any list whose rows carry their paths.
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

QString text(const QPointF &p)
{
    return QString("%1,%2").arg(p.x()).arg(p.y());
}

} // namespace

// The photo window as fingers, a mouse and keys use it: swipes and keys to the neighbouring rows,
// pinch, double tap, wheel and key zoom, panning, and decodes that follow the area and the zoom.
class tst_PhotoView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void swipeGoesToNeighbourRow_data();
    void swipeGoesToNeighbourRow();
    void atTheEndsNothingChanges_data();
    void atTheEndsNothingChanges();
    void keysGoToNeighbourRow_data();
    void keysGoToNeighbourRow();
    void undecodableRowShowsEmptyWithItsTitle();
    void dragShowsTheNeighbourBeside_data();
    void dragShowsTheNeighbourBeside();

    void pinchZoomsAboutFingersCentre();
    void doubleTapTogglesFitAndZoom_data();
    void doubleTapTogglesFitAndZoom();
    void swipeAndArrowWhileZoomedPan_data();
    void swipeAndArrowWhileZoomedPan();
    void wheelKeysAndTouchpadZoom_data();
    void wheelKeysAndTouchpadZoom();
    void zoomStaysBetweenFitAndFullResolution();
    void fullResolutionIsSharpFromARegion();

    void resizeRefits();
    void paintedPhotoHasDevicePixelDetail();

    void previewStandsInUntilTheDecode_data();
    void previewStandsInUntilTheDecode();
    void stepPastAnUnfinishedDecode();
    void shownRowGoesAndTheOneBeforeIsBesideAgain();
    void thumbnailPixelsComeBackFromTheWorker();

private:
    QMainWindow *open(int row);
    ImageWidget *viewOf(QMainWindow *image) const;
    void swipe(QWidget *view, const QPointF &from, const QPointF &to, bool mouse = false,
               bool slow = false);
    void doubleTap(QWidget *view, const QPointF &at, const QString &how);

    QPointingDevice *touchscreen = nullptr;
    QScopedPointer<PicturesFolder> pictures;
    QScopedPointer<MainWindow> window;
    QListWidget *list = nullptr;
};

void tst_PhotoView::initTestCase()
{
    touchscreen = QTest::createTouchDevice();
}

void tst_PhotoView::init()
{
    pictures.reset();
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
    QVERIFY(writeFile(pictures->filePath("1.jpg"), photoLikeJpeg(QSize(640, 480), false)));
    QVERIFY(writeFile(pictures->filePath("2.jpg"), photoLikeJpeg(QSize(1600, 1200), false)));
    QVERIFY(writeFile(pictures->filePath("3-broken.jpg"), "not a picture"));
    QVERIFY(writeFile(pictures->filePath("4.jpg"), stripesJpeg(QSize(4000, 3000), 4)));
    window.reset(new MainWindow);
    window->resize(800, 480);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    list = listOf(*window);
}

void tst_PhotoView::cleanup()
{
    window.reset();
    pictures.reset();
}

QMainWindow *tst_PhotoView::open(int row)
{
    tapRow(list, row);
    if (!QTest::qWaitFor([this] { return imageWindows(*window).size() == 1; }))
        return nullptr;
    QMainWindow *image = imageWindows(*window).first();
    if (!QTest::qWaitForWindowExposed(image))
        return nullptr;
    // The window shows the row's preview first; the tests here zoom and pan the decoded photo.
    if (!QTest::qWaitFor([this, image] { return !viewOf(image)->isPreview(); }))
        return nullptr;
    return image;
}

ImageWidget *tst_PhotoView::viewOf(QMainWindow *image) const
{
    return image ? qobject_cast<ImageWidget *>(image->centralWidget()) : nullptr;
}

void tst_PhotoView::swipe(QWidget *view, const QPointF &from, const QPointF &to, bool mouse,
                          bool slow)
{
    const int steps = 10;
    if (mouse)
        QTest::mousePress(view, Qt::LeftButton, {}, from.toPoint());
    else
        QTest::touchEvent(view, touchscreen).press(0, from.toPoint(), view);
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = (from + (to - from) * i / steps).toPoint();
        if (slow)
            QTest::qWait(20); // a finger dragging at its leisure, not a flick
        if (mouse)
            QTest::mouseMove(view, at);
        else
            QTest::touchEvent(view, touchscreen).move(0, at, view);
    }
    if (mouse)
        QTest::mouseRelease(view, Qt::LeftButton, {}, to.toPoint());
    else
        QTest::touchEvent(view, touchscreen).release(0, to.toPoint(), view);
}

void tst_PhotoView::doubleTap(QWidget *view, const QPointF &at, const QString &how)
{
    const QPoint p = at.toPoint();
    if (how == "finger") {
        for (int i = 0; i < 2; ++i) {
            QTest::touchEvent(view, touchscreen).press(0, p, view);
            QTest::touchEvent(view, touchscreen).release(0, p, view);
        }
        return;
    }
    QTest::mousePress(view, Qt::LeftButton, {}, p);
    QTest::mouseRelease(view, Qt::LeftButton, {}, p);
    // The second press: on some platforms a press and then the double click, on others (xcb)
    // the double click alone.
    if (how == "mouse, press and double click")
        QTest::mousePress(view, Qt::LeftButton, {}, p);
    QTest::mouseDClick(view, Qt::LeftButton, {}, p);
    QTest::mouseRelease(view, Qt::LeftButton, {}, p);
}

void tst_PhotoView::swipeGoesToNeighbourRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("dx"); // share of the width
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<int>("expected");
    QTest::newRow("finger to the left: next") << 0 << -0.4 << false << 1;
    QTest::newRow("finger to the right: previous") << 1 << 0.4 << false << 0;
    QTest::newRow("mouse drag to the left: next") << 0 << -0.4 << true << 1;
    QTest::newRow("mouse drag to the right: previous") << 1 << 0.4 << true << 0;
    QTest::newRow("short drag springs back") << 0 << -0.05 << false << 0;
}

void tst_PhotoView::swipeGoesToNeighbourRow()
{
    QFETCH(int, row);
    QFETCH(double, dx);
    QFETCH(bool, mouse);
    QFETCH(int, expected);

    QPointer<QMainWindow> image = open(row);
    ImageWidget *view = viewOf(image);
    QVERIFY(view);
    MouseCounter mice;
    view->installEventFilter(&mice);
    const QSize firstPhoto = view->photoSize();

    const QPointF centre(view->width() / 2.0, view->height() / 2.0);
    swipe(view, centre, centre + QPointF(dx * view->width(), 8), mouse, qAbs(dx) < 0.1);

    QCOMPARE(imageWindows(*window).size(), 1);
    QCOMPARE(image->windowTitle(), list->item(expected)->text());
    QCOMPARE(list->currentRow(), expected);
    QVERIFY(list->selectedItems().isEmpty());
    if (expected != row)
        QTRY_VERIFY(view->photoSize() != firstPhoto);
    QVERIFY(view->isFitted());
    if (!mouse)
        QCOMPARE(mice.count, 0);

    // Back lands on the photo the user was looking at.
    image->close();
    QTRY_VERIFY(image.isNull());
    QCOMPARE(list->currentRow(), expected);
}

void tst_PhotoView::atTheEndsNothingChanges_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how");
    QTest::newRow("swipe on past the last") << 3 << "swipe-left";
    QTest::newRow("swipe back before the first") << 0 << "swipe-right";
    QTest::newRow("Right at the last") << 3 << "Right";
    QTest::newRow("Page Down at the last") << 3 << "PageDown";
    QTest::newRow("Left at the first") << 0 << "Left";
    QTest::newRow("Page Up at the first") << 0 << "PageUp";
}

void tst_PhotoView::atTheEndsNothingChanges()
{
    QFETCH(int, row);
    QFETCH(QString, how);
    QMainWindow *image = open(row);
    ImageWidget *view = viewOf(image);
    QVERIFY(view);
    const QString title = image->windowTitle();
    const QPointF centre(view->width() / 2.0, view->height() / 2.0);

    if (how == "swipe-left")
        swipe(view, centre, centre - QPointF(view->width() * 0.45, 0));
    else if (how == "swipe-right")
        swipe(view, centre, centre + QPointF(view->width() * 0.45, 0));
    else
        QTest::keyClick(view,
                        how == "Right"            ? Qt::Key_Right
                                : how == "Left"   ? Qt::Key_Left
                                : how == "PageUp" ? Qt::Key_PageUp
                                                  : Qt::Key_PageDown);
    QCoreApplication::processEvents();
    QCOMPARE(image->windowTitle(), title);
    QCOMPARE(list->currentRow(), row);
    QCOMPARE(imageWindows(*window).size(), 1);
    QVERIFY(view->isFitted());
}

void tst_PhotoView::keysGoToNeighbourRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("Right") << int(Qt::Key_Right) << 2;
    QTest::newRow("Left") << int(Qt::Key_Left) << 0;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 2;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0;
}

void tst_PhotoView::keysGoToNeighbourRow()
{
    QFETCH(int, key);
    QFETCH(int, expected);
    QMainWindow *image = open(1);
    ImageWidget *view = viewOf(image);
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowActive(image));
    QCOMPARE(QApplication::focusWidget(), view);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(image->windowTitle(), list->item(expected)->text());
    QCOMPARE(list->currentRow(), expected);
}

void tst_PhotoView::undecodableRowShowsEmptyWithItsTitle()
{
    QMainWindow *image = open(1);
    ImageWidget *view = viewOf(image);
    QVERIFY(view);
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(image->windowTitle(), QString("3-broken.jpg"));
    QCOMPARE(list->currentRow(), 2);
    QTRY_VERIFY(!view->isPreview());
    QVERIFY(view->photoSize().isEmpty());
    const QImage shot = view->grab().toImage();
    const QColor background = view->palette().color(QPalette::Window);
    for (const QPoint &p : {QPoint(shot.width() / 2, shot.height() / 2), QPoint(5, 5)})
        QCOMPARE(shot.pixelColor(p), background);

    // And on past it, to a photo again.
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(image->windowTitle(), QString("4.jpg"));
    QTRY_COMPARE(view->photoSize(), QSize(4000, 3000));
}

void tst_PhotoView::dragShowsTheNeighbourBeside_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("dx"); // share of the width
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<int>("settlesOn");
    QTest::newRow("finger to the left: the next on the right") << 0 << -0.5 << false << 1;
    QTest::newRow("finger to the right: the previous on the left") << 1 << 0.5 << false << 0;
    QTest::newRow("mouse to the left: the next on the right") << 0 << -0.5 << true << 1;
    QTest::newRow("mouse to the right: the previous on the left") << 1 << 0.5 << true << 0;
    QTest::newRow("before the first: nothing beside, back again") << 0 << 0.5 << false << 0;
}

void tst_PhotoView::dragShowsTheNeighbourBeside()
{
    QFETCH(int, row);
    QFETCH(double, dx);
    QFETCH(bool, mouse);
    QFETCH(int, settlesOn);
    // Photos four times as wide as high fill the area's width when fitted, so half a width's drag
    // leaves half of each in view.
    const QList<QColor> colours {QColor(200, 30, 30), QColor(30, 170, 60), QColor(40, 60, 200)};
    for (int i = 0; i < colours.size(); ++i)
        QVERIFY(writeJpeg(pictures->filePath(QString("%1.jpg").arg(i + 1)), QSize(1600, 400),
                          colours.at(i)));
    QVERIFY(QFile::remove(pictures->filePath("3-broken.jpg")));
    QVERIFY(QFile::remove(pictures->filePath("4.jpg")));
    window.reset(new MainWindow);
    window->resize(800, 480);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    list = listOf(*window);

    QMainWindow *image = open(row);
    ImageWidget *view = viewOf(image);
    QVERIFY(view);
    auto *navigator = image->findChild<PhotoNavigator *>();
    QVERIFY(navigator);
    QTRY_VERIFY(navigator->isAheadReady());

    const double dpr = view->devicePixelRatioF();
    const double y = view->height() / 2.0;
    const double w = view->width();
    // The colour in view at x, in widget coordinates, on a grab of device pixels.
    auto colourAt = [&](const QImage &shot, double x) {
        return shot.pixelColor((QPointF(x, y) * dpr).toPoint());
    };
    const QColor background = view->palette().color(QPalette::Window);

    const QPoint from = QPointF(w / 2, y).toPoint();
    const int steps = 10;
    if (mouse)
        QTest::mousePress(view, Qt::LeftButton, {}, from);
    else
        QTest::touchEvent(view, touchscreen).press(0, from, view);
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = (QPointF(from) + QPointF(dx * w * i / steps, 0)).toPoint();
        QTest::qWait(20); // a finger dragging at its leisure, not a flick
        if (mouse)
            QTest::mouseMove(view, at);
        else
            QTest::touchEvent(view, touchscreen).move(0, at, view);
    }

    // Held half-way: the photo shown on one side, the one it moves to on the other.
    const QImage shot = view->grab().toImage();
    const double left = w * 0.2, right = w * 0.8;
    const QColor own = colours.at(row);
    if (settlesOn == row) {
        // Against the end the photo gives a little (under a third of the drag) and nothing is
        // beside it.
        QVERIFY(near(colourAt(shot, w * 0.1), background));
        QVERIFY(near(colourAt(shot, w * 0.2), own));
        QVERIFY(near(colourAt(shot, right), own));
    } else {
        const QColor neighbour = colours.at(settlesOn);
        const QColor leftShown = colourAt(shot, left), rightShown = colourAt(shot, right);
        QVERIFY2(near(leftShown, dx < 0 ? own : neighbour), qPrintable(leftShown.name()));
        QVERIFY2(near(rightShown, dx < 0 ? neighbour : own), qPrintable(rightShown.name()));
    }

    const QPoint to = (QPointF(from) + QPointF(dx * w, 0)).toPoint();
    if (mouse)
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    else
        QTest::touchEvent(view, touchscreen).release(0, to, view);
    // Let go, it settles on one photo, filling the width again.
    QCOMPARE(image->windowTitle(), list->item(settlesOn)->text());
    QTRY_VERIFY(near(colourAt(view->grab().toImage(), 2), colours.at(settlesOn)));
    QTRY_VERIFY(near(colourAt(view->grab().toImage(), w - 2), colours.at(settlesOn)));
}

void tst_PhotoView::pinchZoomsAboutFingersCentre()
{
    ImageWidget *view = viewOf(open(1));
    QVERIFY(view);
    QVERIFY(view->isFitted());
    const QPointF centre = QPointF(view->width() * 0.3, view->height() * 0.4).toPoint();
    const QPointF underFingers = view->photoPointAt(centre);
    const double pixel = onePixel(view);
    const QPoint a = (centre - QPointF(50, 0)).toPoint();
    const QPoint b = (centre + QPointF(50, 0)).toPoint();
    QTest::touchEvent(view, touchscreen).press(0, a, view).press(1, b, view);
    for (int spread = 55; spread <= 100; spread += 5) {
        QTest::touchEvent(view, touchscreen)
                .move(0, (centre - QPointF(spread, 0)).toPoint(), view)
                .move(1, (centre + QPointF(spread, 0)).toPoint(), view);
    }
    QTest::touchEvent(view, touchscreen)
            .release(0, (centre - QPointF(100, 0)).toPoint(), view)
            .release(1, (centre + QPointF(100, 0)).toPoint(), view);

    QVERIFY2(qAbs(view->zoom() - 2.0) < 0.05, qPrintable(QString::number(view->zoom())));
    QVERIFY(!view->isFitted());
    // The photo point between the fingers stayed between them, to a pixel of the screen.
    const QPointF now = view->photoPointAt(centre);
    QVERIFY2(near(now, underFingers, pixel), qPrintable(text(now) + " was " + text(underFingers)));
    QCOMPARE(imageWindows(*window).first()->windowTitle(), QString("2.jpg"));
}

void tst_PhotoView::doubleTapTogglesFitAndZoom_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("finger") << "finger";
    QTest::newRow("mouse, press and double click") << "mouse, press and double click";
    QTest::newRow("mouse, double click alone") << "mouse, double click alone";
}

void tst_PhotoView::doubleTapTogglesFitAndZoom()
{
    QFETCH(QString, how);
    ImageWidget *view = viewOf(open(1));
    QVERIFY(view);
    const QPointF at = QPointF(view->width() * 0.6, view->height() * 0.45).toPoint();
    const QPointF tapped = view->photoPointAt(at);
    const double pixel = onePixel(view);

    doubleTap(view, at, how);
    QVERIFY2(qAbs(view->zoom() - DoubleTapZoom) < 0.01, qPrintable(QString::number(view->zoom())));
    const QPointF now = view->photoPointAt(at);
    QVERIFY2(near(now, tapped, pixel), qPrintable(text(now) + " was " + text(tapped)));

    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    doubleTap(view, at, how);
    QVERIFY(view->isFitted());
    QCOMPARE(view->zoom(), 1.0);
}

void tst_PhotoView::swipeAndArrowWhileZoomedPan_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("finger swipe") << "swipe";
    QTest::newRow("mouse drag") << "mouse";
    QTest::newRow("Right key") << "key";
}

void tst_PhotoView::swipeAndArrowWhileZoomedPan()
{
    QFETCH(QString, how);
    QMainWindow *image = open(1);
    ImageWidget *view = viewOf(image);
    QVERIFY(view);
    const QPointF centre(view->width() / 2.0, view->height() / 2.0);
    doubleTap(view, centre, "finger");
    QVERIFY(!view->isFitted());
    const QPointF before = view->photoPointAt(centre);

    if (how == "key")
        QTest::keyClick(view, Qt::Key_Right);
    else
        swipe(view, centre, centre - QPointF(view->width() * 0.3, 0), how == "mouse");

    QCOMPARE(image->windowTitle(), QString("2.jpg"));
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(!view->isFitted());
    // The photo moved left under the finger: what is at the centre now lies further right.
    const QPointF after = view->photoPointAt(centre);
    QVERIFY2(after.x() > before.x() + 10, qPrintable(text(after) + " was " + text(before)));
    QVERIFY2(qAbs(after.y() - before.y()) < 20, qPrintable(text(after) + " was " + text(before)));
}

void tst_PhotoView::wheelKeysAndTouchpadZoom_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("keepsPoint"); // the point under the cursor, else the centre
    QTest::newRow("Ctrl + wheel, three notches up") << "wheel" << 1.2 * 1.2 * 1.2 << true;
    QTest::newRow("touchpad pinch") << "touchpad" << 1.5 << true;
    QTest::newRow("+ key") << "+" << 1.25 << false;
    QTest::newRow("+ then - keys") << "+-" << 1.0 << false;
    QTest::newRow("+ + then 0 key") << "++0" << 1.0 << false;
}

void tst_PhotoView::wheelKeysAndTouchpadZoom()
{
    QFETCH(QString, how);
    QFETCH(double, zoom);
    QFETCH(bool, keepsPoint);
    ImageWidget *view = viewOf(open(1));
    QVERIFY(view);
    const QPointF cursor = QPointF(view->width() * 0.35, view->height() * 0.6).toPoint();
    const QPointF anchor = keepsPoint ? cursor : QPointF(view->width() / 2.0, view->height() / 2.0);
    const QPointF under = view->photoPointAt(anchor);
    const double pixel = onePixel(view);

    if (how == "wheel") {
        QWheelEvent wheel(cursor, view->mapToGlobal(cursor), QPoint(), QPoint(0, 360), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    } else if (how == "touchpad") {
        const QPointingDevice *pad = QPointingDevice::primaryPointingDevice();
        for (auto [type, value] :
             {std::pair {Qt::BeginNativeGesture, 0.0}, std::pair {Qt::ZoomNativeGesture, 0.5},
              std::pair {Qt::EndNativeGesture, 0.0}}) {
            QNativeGestureEvent gesture(type, pad, 2, cursor, cursor, view->mapToGlobal(cursor),
                                        value, QPointF());
            QCoreApplication::sendEvent(view, &gesture);
        }
    } else {
        for (QChar key : how) {
            QTest::keyClick(view,
                            key == '+'           ? Qt::Key_Plus
                                    : key == '-' ? Qt::Key_Minus
                                                 : Qt::Key_0);
        }
    }
    QVERIFY2(qAbs(view->zoom() - zoom) < 0.01, qPrintable(QString::number(view->zoom())));
    QCOMPARE(view->isFitted(), zoom == 1.0);
    const QPointF now = view->photoPointAt(anchor);
    QVERIFY2(near(now, under, pixel), qPrintable(text(now) + " was " + text(under)));
}

void tst_PhotoView::zoomStaysBetweenFitAndFullResolution()
{
    ImageWidget *view = viewOf(open(3)); // 4000 x 3000
    QVERIFY(view);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view, Qt::Key_Minus);
    QVERIFY(view->isFitted());
    QCOMPARE(view->zoom(), 1.0);

    const double dpr = view->devicePixelRatioF();
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(view, Qt::Key_Plus);
    // One photo pixel per device pixel: a step on from there does not go further.
    const double fit = fitScale(view->photoSize(), view->size());
    const double perDevicePixel = view->zoom() * fit * dpr;
    QVERIFY2(qAbs(perDevicePixel - 1.0) < 0.02, qPrintable(QString::number(perDevicePixel)));
}

void tst_PhotoView::fullResolutionIsSharpFromARegion()
{
    ImageWidget *view = viewOf(open(3)); // 4000 x 3000 in squares of four pixels
    QVERIFY(view);
    QSignalSpy sharpened(view, &ImageWidget::sharpened);
    const QImage fittedShot = view->grab().toImage();
    const QRect middle(fittedShot.width() / 4, fittedShot.height() / 4, fittedShot.width() / 2,
                       fittedShot.height() / 2);
    // Fitted, the squares are far below a pixel: grey.
    QVERIFY2(contrastAcross(fittedShot, middle) < 100,
             qPrintable(QString::number(contrastAcross(fittedShot, middle))));

    for (int i = 0; i < 40; ++i)
        QTest::keyClick(view, Qt::Key_Plus);
    QVERIFY(!view->isFitted());
    QTRY_VERIFY(!view->detailRegion().isEmpty());
    const QRect visible = visiblePhotoRect(
            {view->zoom() * fitScale(view->photoSize(), view->size()), QPointF()},
            view->photoSize(), view->size());
    // Only the part in view (and a margin) was decoded, not all 12 MP.
    QVERIFY(view->detailRegion().width() * view->detailRegion().height()
            < view->photoSize().width() * view->photoSize().height() / 4);
    QVERIFY(view->detailRegion().width() >= visible.width());
    QVERIFY(sharpened.count() >= 1);

    const QImage shot = view->grab().toImage();
    const int contrast = contrastAcross(shot, shot.rect().adjusted(8, 8, -8, -8));
    QVERIFY2(contrast > 150, qPrintable(QString::number(contrast)));
}

void tst_PhotoView::resizeRefits()
{
    QMainWindow *image = open(1); // 1600 x 1200
    ImageWidget *view = viewOf(image);
    QVERIFY(view);
    const double dpr = view->devicePixelRatioF();
    auto fittedNow = [&] { return fittedSize(view->photoSize(), view->size() * dpr); };
    QTRY_COMPARE(view->decodedSize(), fittedNow());

    // A phone turned upright: a narrow, tall area.
    image->showNormal();
    image->resize(300, 560);
    QTRY_COMPARE(view->size().width(), 300);
    QTRY_COMPARE(view->decodedSize(), fittedNow());
    QVERIFY(view->isFitted());
    QCOMPARE(view->decodedSize().width(), qRound(300 * dpr));

    // Zoomed in, a resize keeps the zoom and the photo point at the centre.
    QTest::keyClick(view, Qt::Key_Plus);
    const QPointF centre = view->photoPointAt(QPointF(view->width(), view->height()) / 2);
    image->resize(560, 300);
    QTRY_COMPARE(view->size().width(), 560);
    QVERIFY(!view->isFitted());
    QVERIFY(view->zoom() >= 1.0);
    const QPointF now = view->photoPointAt(QPointF(view->width(), view->height()) / 2);
    QVERIFY2(near(now, centre, 2.0), qPrintable(text(now) + " was " + text(centre)));
    QTest::keyClick(view, Qt::Key_0);
    QTRY_COMPARE(view->decodedSize(), fittedNow());
}

void tst_PhotoView::paintedPhotoHasDevicePixelDetail()
{
    // A photo of one-pixel stripes exactly as large as the area in device pixels: fitted, each
    // stripe must land on its own device pixel.
    const double dpr = window->devicePixelRatioF();
    const QSize area(400, 300);
    QVERIFY(writeFile(pictures->filePath("1.jpg"), stripesJpeg(area * dpr, 1)));
    window.reset(new MainWindow);
    window->resize(800, 480);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    list = listOf(*window);

    QMainWindow *image = open(0);
    ImageWidget *view = viewOf(image);
    QVERIFY(view);
    image->showNormal();
    image->resize(area.width(), area.height() + image->menuBar()->height());
    QTRY_COMPARE(view->size(), area);
    QTRY_COMPARE(view->decodedSize(), area * dpr);

    const QImage shot = view->grab().toImage();
    QCOMPARE(shot.size(), area * dpr);
    const int contrast = contrastAcross(shot, shot.rect().adjusted(4, 4, -4, -4));
    QVERIFY2(contrast > 150, qPrintable(QString::number(contrast)));
}

void tst_PhotoView::previewStandsInUntilTheDecode_data()
{
    QTest::addColumn<bool>("readable");
    QTest::newRow("photo") << true;
    // A row whose thumbnail was made before the file went bad.
    QTest::newRow("unreadable photo") << false;
}

void tst_PhotoView::previewStandsInUntilTheDecode()
{
    QFETCH(bool, readable);
    const QColor thumbnailColour(200, 30, 30), photoColour(30, 170, 60);
    const QString path = pictures->filePath("preview.jpg");
    if (readable)
        QVERIFY(writeJpeg(path, QSize(1600, 1200), photoColour));
    else
        QVERIFY(writeFile(path, "not a picture"));
    StandaloneWindow photo({path});
    QPixmap thumbnail(100, 75);
    thumbnail.fill(thumbnailColour);
    photo.rows.item(0)->setData(Qt::DecorationRole, QIcon(thumbnail));
    QVERIFY(QTest::qWaitForWindowExposed(&photo.window));
    ImageWidget *view = photo.view;
    const QSize area = photo.area();
    const QSize fittedSize4x3 = fittedSize(QSize(1600, 1200), area);
    const QRect fitted(centredOrigin(area, fittedSize4x3), fittedSize4x3);

    photo.navigator->showRow(0, area);
    // The decode's result arrives through the event loop, which has not run since: what shows is
    // the thumbnail, already in the photo's place and size, and the window is titled.
    QVERIFY(view->isPreview());
    QVERIFY(!photo.navigator->isShownDecoded());
    QCOMPARE(photo.window.windowTitle(), QString("preview.jpg"));
    const QImage before = view->grab().toImage();
    const QRect previewRect = paintedRect(before, thumbnailColour);
    QVERIFY2(nearRect(previewRect, fitted),
             qPrintable(QString("%1,%2 %3x%4")
                                .arg(previewRect.x())
                                .arg(previewRect.y())
                                .arg(previewRect.width())
                                .arg(previewRect.height())));

    QSignalSpy sharpened(view, &ImageWidget::sharpened);
    QTRY_VERIFY(photo.navigator->isShownDecoded());
    QVERIFY(!view->isPreview());
    QCOMPARE(sharpened.count(), 1);
    const QImage after = view->grab().toImage();
    QVERIFY(paintedRect(after, thumbnailColour).isEmpty());
    if (readable) {
        QCOMPARE(view->photoSize(), QSize(1600, 1200));
        QCOMPARE(view->decodedSize(), fittedSize4x3);
        QVERIFY(nearRect(paintedRect(after, photoColour), fitted));
    } else {
        // Empty, and nothing to say about it.
        QVERIFY(view->photoSize().isEmpty());
        const QColor background = view->palette().color(QPalette::Window);
        for (const QPoint &p : {fitted.center(), QPoint(5, 5)})
            QCOMPARE(after.pixelColor(p), background);
        const QWidgetList tops = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(tops.cbegin(), tops.cend(), [](QWidget *w) {
            return qobject_cast<QMessageBox *>(w) && w->isVisible();
        }));
    }
}

void tst_PhotoView::stepPastAnUnfinishedDecode()
{
    // A small photo, a big one, and one after it.
    StandaloneWindow photo({pictures->filePath("1.jpg"), pictures->filePath("4.jpg"),
                            pictures->filePath("2.jpg")});
    QPixmap thumbnail(100, 75);
    thumbnail.fill(QColor(200, 30, 30));
    photo.rows.item(1)->setData(Qt::DecorationRole, QIcon(thumbnail));
    QVERIFY(QTest::qWaitForWindowExposed(&photo.window));
    ImageWidget *view = photo.view;
    photo.navigator->showRow(0, photo.area());
    QTRY_VERIFY(photo.navigator->isShownDecoded());

    // Right twice at once: the first step lands on the big photo, whose decode ahead only began
    // once the first photo was shown; the second moves on past it, without waiting for it.
    photo.navigator->step(1);
    QCOMPARE(photo.window.windowTitle(), QString("4.jpg"));
    if (view->isPreview())
        QVERIFY(!paintedRect(view->grab().toImage(), QColor(200, 30, 30)).isEmpty());
    photo.navigator->step(1);
    QCOMPARE(photo.window.windowTitle(), QString("2.jpg"));
    QCOMPARE(photo.rows.currentRow(), 2);

    // The last step's photo is the one that shows, however the decodes finish; the big one's,
    // begun before, is kept as the photo before it.
    QTRY_VERIFY(photo.navigator->isShownDecoded());
    QCOMPARE(view->photoSize(), QSize(1600, 1200));
    QTRY_VERIFY(photo.navigator->isAheadReady());
    QCOMPARE(view->photoSize(), QSize(1600, 1200));
    QCOMPARE(photo.window.windowTitle(), QString("2.jpg"));

    // And back onto it: decoded already, it shows at once.
    photo.navigator->step(-1);
    QVERIFY(!view->isPreview());
    QCOMPARE(view->photoSize(), QSize(4000, 3000));
}

void tst_PhotoView::shownRowGoesAndTheOneBeforeIsBesideAgain()
{
    // Photos four times as wide as high fill the area's width when fitted.
    const QList<QColor> colours {QColor(200, 30, 30), QColor(30, 170, 60), QColor(40, 60, 200)};
    QStringList paths;
    for (int i = 0; i < colours.size(); ++i) {
        paths << pictures->filePath(QString("wide%1.jpg").arg(i));
        QVERIFY(writeJpeg(paths.last(), QSize(1600, 400), colours.at(i)));
    }
    StandaloneWindow photo(paths);
    QVERIFY(QTest::qWaitForWindowExposed(&photo.window));
    ImageWidget *view = photo.view;
    photo.navigator->showRow(1, photo.area());
    QTRY_VERIFY(photo.navigator->isShownDecoded() && photo.navigator->isAheadReady());

    // The photo shown goes: the one after, decoded ahead, takes its place, and the one before,
    // decoded ahead too, is handed to the widget again, which dropped it with the old photo.
    delete photo.rows.takeItem(1);
    QCOMPARE(photo.window.windowTitle(), QString("wide2.jpg"));
    QTRY_VERIFY(photo.navigator->isAheadReady());
    const double dpr = view->devicePixelRatioF();
    const double y = view->height() / 2.0;
    const double w = view->width();
    auto colourAt = [&](double x) {
        return view->grab().toImage().pixelColor((QPointF(x, y) * dpr).toPoint());
    };
    QTRY_VERIFY(near(colourAt(2), colours.at(2)) && near(colourAt(w - 2), colours.at(2)));

    // Dragged half a width to the right and held: the photo before is beside it.
    const QPoint from = QPointF(w / 2, y).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        QTest::qWait(20); // a finger dragging at its leisure, not a flick
        QTest::mouseMove(view, (QPointF(from) + QPointF(w * 0.05 * i, 0)).toPoint());
    }
    const QColor left = colourAt(w * 0.2);
    QTest::mouseRelease(view, Qt::LeftButton, {}, (QPointF(from) + QPointF(w / 2, 0)).toPoint());
    QVERIFY2(near(left, colours.at(0)), qPrintable(left.name()));
    QCOMPARE(photo.window.windowTitle(), QString("wide0.jpg"));
}

void tst_PhotoView::thumbnailPixelsComeBackFromTheWorker()
{
    const QColor thumbnailColour(200, 30, 30), photoColour(30, 170, 60);
    // Progressive and 24 MP: its decode is a big one, and waits while another holds the turn.
    QImage pixels(QSize(6000, 4000), QImage::Format_RGB32);
    pixels.fill(photoColour);
    const QByteArray jpeg = jpegOf(pixels, 90, true);
    QVERIFY(decoderWorkingBytes(jpeg) > BigDecodeBytes);
    const QString path = pictures->filePath("big.jpg");
    QVERIFY(writeFile(path, jpeg));

    // Thumbnail pixels for one row only, fetched again on the cache's worker.
    QPixmap thumbnail(120, 80);
    thumbnail.fill(thumbnailColour);
    auto cache = std::make_shared<ThumbnailPixmapCache>(
            [thumbnailColour](const QString &, const QSize &box, ThumbnailPixmapCache::Source) {
                QImage image(box, QImage::Format_RGB32);
                image.fill(thumbnailColour);
                return image;
            },
            pixmapBytes(thumbnail));
    StandaloneWindow photo({path});
    photo.rows.item(0)->setData(Qt::DecorationRole, thumbnailIcon(cache, path, thumbnail));
    // Another row's thumbnail pushes this one's pixels out of memory.
    cache->insert(pictures->filePath("other.jpg"), thumbnail);
    QVERIFY(!cache->holds(path));
    photo.navigator->setThumbnails(cache);
    QVERIFY(QTest::qWaitForWindowExposed(&photo.window));
    ImageWidget *view = photo.view;
    const QSize area = photo.area();
    const QSize fitted = fittedSize(QSize(6000, 4000), area);
    const QRect place(centredOrigin(area, fitted), fitted);

    // Another big decode holds the turn until the test lets it go.
    QSemaphore held, release;
    QScopedPointer<QThread> other(QThread::create([&] {
        const BigDecodeTurn turn(BigDecodeBytes + 1);
        held.release();
        release.acquire();
    }));
    other->start();
    // Let go however the test ends, so the thread is never destroyed running.
    const auto letGo = qScopeGuard([&] {
        if (other->isRunning()) {
            release.release();
            other->wait();
        }
    });
    QVERIFY(held.tryAcquire(1, 10000));

    photo.navigator->showRow(0, area);
    QVERIFY(view->isPreview());
    // Nothing in memory to show yet: the empty area, until the worker brings the pixels back.
    QVERIFY(paintedRect(view->grab().toImage(), thumbnailColour).isEmpty());
    QTRY_VERIFY(nearRect(paintedRect(view->grab().toImage(), thumbnailColour), place));
    QVERIFY(view->isPreview());

    release.release();
    QVERIFY(other->wait(10000));
    QTRY_VERIFY(photo.navigator->isShownDecoded());
    const QImage shot = view->grab().toImage();
    QVERIFY(paintedRect(shot, thumbnailColour).isEmpty());
    QVERIFY(nearRect(paintedRect(shot, photoColour), place));
}

QTEST_MAIN(tst_PhotoView)
#include "tst_photoview.moc"
