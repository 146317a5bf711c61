// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "decode/photoreader.h"
#include "imagesource/imageloader.h"
#include "imageview/imagewidget.h"
#include "platform/softkeys.h"
#include "platform/stackedwindow.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace TestSupport;

namespace {

// Each pixel says where it is: red and blue carry the low bits of x and y, green the high ones.
QPixmap coordinatePixmap(const QSize &size)
{
    // Each coordinate gets 12 bits, so positions stay unambiguous up to 4095. Pixel (300, 200)
    // becomes red 44, blue 200 and green 16: the high half of green holds 300 >> 8, the low half
    // 200 >> 8.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xff, ((x >> 8) << 4) | (y >> 8), y & 0xff));
    }
    return QPixmap::fromImage(image);
}

// Inverse of coordinatePixmap(), exact as long as the picture is neither scaled nor compressed:
// red 44 with green 16 gives 44 + 256, which is 300 again.
QPoint coordinateAt(const QImage &image, const QPoint &p)
{
    const QRgb c = image.pixel(p);
    return {qRed(c) | ((qGreen(c) >> 4) << 8), qBlue(c) | ((qGreen(c) & 0xf) << 8)};
}

// The bounding box of the pixels close to colour.
QRect paintedRect(const QImage &image, const QColor &colour)
{
    // Uniting a null rectangle with another yields the other, so the first match sets the box.
    // Without a match the result stays null.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The differences of the three channels are added up and must stay below 40, which
            // leaves room for JPEG losses.
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green())
                        + qAbs(c.blue() - colour.blue())
                < 40)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Searches the top-level entries by their visible text, so a renamed entry gives nullptr; callers
// check for that before using the result.
QAction *backAction(QMainWindow *imageWindow)
{
    for (QAction *action : imageWindow->menuBar()->actions()) {
        if (action->text() == QLatin1String("Back"))
            return action;
    }
    return nullptr;
}

} // namespace

class tst_ImageWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void paintsPixmapCentredUnscaled_data();
    void paintsPixmapCentredUnscaled();
    void imageAreaHasNoContextMenu();

    void tapOpensImageFittedToItsArea();
    void unreadableImageOpensEmptyWindow();
    void secondWindowRefusedUntilFirstIsGone();
    void backClosesOnlyImageWindow_data();
    void backClosesOnlyImageWindow();
    void openAndCloseLeavesNoActionBehind();
    void exitInImageWindowQuits();
    void placeholderRowOpensNothing();
    void returnOrEnterOpensCurrentRow_data();
    void returnOrEnterOpensCurrentRow();
    void quickSecondTapOnSameRowOpens();
    void openWithoutCurrentRowDoesNothing();

private:
    // Qt Test calls init() and cleanup() around each test and each data row, so files from one do
    // not show up in the next. Tests write their pictures before they create the MainWindow.
    QScopedPointer<PicturesFolder> pictures;
};

void tst_ImageWindow::init()
{
    // A lone reset(new PicturesFolder) would build the new folder before destroying the old one,
    // whose restore would then undo the new one's setting.
    pictures.reset(); // the old folder restores the environment it found
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
}

void tst_ImageWindow::cleanup()
{
    pictures.reset();
}

void tst_ImageWindow::paintsPixmapCentredUnscaled_data()
{
    QTest::addColumn<QSize>("pixmapSize");
    QTest::addColumn<QPoint>("origin");
    QTest::newRow("smaller") << QSize(300, 200) << QPoint(250, 112);
    // The origin is half the spare space, cut toward zero: (800 - 301) / 2 is 249, which leaves
    // 250 columns on the right. For a width of 901 it is -101 / 2, hence -50.
    QTest::newRow("odd width, spare column on the right") << QSize(301, 200) << QPoint(249, 112);
    QTest::newRow("larger, truncated toward zero") << QSize(901, 500) << QPoint(-50, -38);
    QTest::newRow("exact fit") << QSize(800, 424) << QPoint(0, 0);
}

void tst_ImageWindow::paintsPixmapCentredUnscaled()
{
    QFETCH(QSize, pixmapSize);
    QFETCH(QPoint, origin);

    ImageWidget widget(coordinatePixmap(pixmapSize), nullptr);
    widget.resize(800, 424);
    const QImage shot = widget.grab().toImage();
    // Equal sizes also establish that one pixel of the shot is one pixel of the widget, on which
    // the probes below depend.
    QCOMPARE(shot.size(), QSize(800, 424));

    // Clips to the visible part. A pixmap of 901 by 500 covers the whole widget, and the shot's
    // pixel (0, 0) must then be (50, 38) of the pixmap.
    const QRect drawn = QRect(origin, pixmapSize) & shot.rect();
    for (const QPoint &p : {drawn.topLeft(), drawn.bottomRight(), drawn.center()})
        QCOMPARE(coordinateAt(shot, p), p - origin);

    // Nothing is drawn outside the pixmap's own area.
    const QColor background = widget.palette().color(QPalette::Window);
    // Without a margin on this side the neighbouring pixel would lie outside the shot, so the
    // check is skipped.
    if (drawn.left() > 0)
        QCOMPARE(shot.pixelColor(drawn.left() - 1, drawn.top()), background);
    if (drawn.right() < shot.width() - 1)
        QCOMPARE(shot.pixelColor(drawn.right() + 1, drawn.bottom()), background);
}

void tst_ImageWindow::imageAreaHasNoContextMenu()
{
    ImageWidget widget(QPixmap(), nullptr);
    QCOMPARE(widget.contextMenuPolicy(), Qt::NoContextMenu);
}

void tst_ImageWindow::tapOpensImageFittedToItsArea()
{
    QVERIFY(writeJpeg(pictures->filePath("portrait.jpg"), QSize(480, 640), Qt::darkGreen));
    MainWindow window;
    window.resize(800, 424);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);

    tapRow(list, 0);
    QCOMPARE(list->currentRow(), 0);
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QMainWindow *image = imageWindows(window).first();
    QCOMPARE(image->windowTitle(), QString("portrait.jpg"));
    QVERIFY(image->testAttribute(Platform::StackedWindowAttribute));
    QVERIFY(image->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(image->isWindow());
    // The row stays current after the tap but must not remain highlighted as selected.
    QVERIFY(!list->item(0)->isSelected());

    auto *view = qobject_cast<ImageWidget *>(image->centralWidget());
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(image));
    // Fitted into the photo window's own area below its menu bar, whatever size the shell gave
    // the window, and drawn centred.
    const QSize fitted = fittedSize(QSize(480, 640), view->size());
    // The decoded size may be reached only after the window is shown, so it is retried first; a
    // shot taken earlier could lack the fitted picture.
    QTRY_COMPARE(view->decodedSize(), fitted);
    const QImage shot = view->grab().toImage();
    const QRect painted = paintedRect(shot, Qt::darkGreen);
    QCOMPARE(painted.size(), fitted);
    QCOMPARE(painted.topLeft(), centredOrigin(shot.size(), fitted));
}

void tst_ImageWindow::unreadableImageOpensEmptyWindow()
{
    // A file that cannot be decoded still gets a row, and tapping it opens a window with the usual
    // title and view.
    QVERIFY(writeFile(pictures->filePath("broken.jpg"), "not a picture"));
    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);

    tapRow(list, 0);
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QMainWindow *image = imageWindows(window).first();
    QCOMPARE(image->windowTitle(), QString("broken.jpg"));
    QVERIFY(qobject_cast<ImageWidget *>(image->centralWidget()));
}

void tst_ImageWindow::secondWindowRefusedUntilFirstIsGone()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    QVERIFY(writeJpeg(pictures->filePath("b.jpg"), QSize(64, 48)));
    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);

    tapRow(list, 0);
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QPointer<QMainWindow> first = imageWindows(window).first();

    list->setCurrentRow(1);
    // With b.jpg current, both slots are called directly to show that neither opens a second
    // window. invokeMethod() finds a slot by name and returns false if there is none, so a rename
    // shows up at run time, not at compile time.
    QVERIFY(QMetaObject::invokeMethod(&window, "openCurrentItem"));
    QVERIFY(QMetaObject::invokeMethod(&window, "loadImage"));
    QCoreApplication::processEvents();
    QCOMPARE(imageWindows(window).size(), 1);
    QCOMPARE(imageWindows(window).first()->windowTitle(), QString("a.jpg"));

    // Closed is not enough: the window counts until it is destroyed.
    first->close();
    // The pointer turns null when the window is destroyed, which the event loop may do some time
    // after close(). Row 1 is still current, so the next call opens b.jpg.
    QTRY_VERIFY(first.isNull());
    QVERIFY(QMetaObject::invokeMethod(&window, "openCurrentItem"));
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QCOMPARE(imageWindows(window).first()->windowTitle(), QString("b.jpg"));
}

void tst_ImageWindow::backClosesOnlyImageWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("tap on the menu bar entry") << "tap";
    QTest::newRow("Escape key") << "escape";
    QTest::newRow("Back key sequence") << "backkey";
}

void tst_ImageWindow::backClosesOnlyImageWindow()
{
    QFETCH(QString, how);
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    tapRow(listOf(window), 0);
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QPointer<QMainWindow> image = imageWindows(window).first();
    QVERIFY(QTest::qWaitForWindowActive(image));

    QMenuBar *bar = image->menuBar();
    QAction *back = backAction(image);
    QVERIFY(back);
    // The action belongs to the main window although the photo window shows it, so the photo
    // window's destruction does not delete it as a child. openAndCloseLeavesNoActionBehind()
    // checks that it goes away all the same.
    QCOMPARE(back->parent(), &window);
    QCOMPARE(Platform::softKeyRole(back), Platform::SoftKeyRole::NegativeSoftKey);
    QVERIFY(image->actions().contains(back));
    QCOMPARE(bar->actions().first()->text(), QString("Exit"));

    if (how == "tap") {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(back).center());
    } else if (how == "escape") {
        QTest::keyClick(image, Qt::Key_Escape);
    } else {
        // The keys bound to Back depend on the platform, so they are looked up. The list must be
        // checked before first(), which needs at least one element.
        const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Back);
        QVERIFY(!keys.isEmpty());
        QTest::keySequence(image, keys.first());
    }
    QTRY_VERIFY(image.isNull());
    QVERIFY(window.isVisible());
    QVERIFY(imageWindows(window).isEmpty());
}

void tst_ImageWindow::openAndCloseLeavesNoActionBehind()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken before a photo window exists, and findChildren() counts nested children too. An action
    // left on the main window would raise the number, so it is compared again after each round.
    const qsizetype actions = window.findChildren<QAction *>().size();

    for (int i = 0; i < 5; ++i) {
        tapRow(listOf(window), 0);
        QTRY_COMPARE(imageWindows(window).size(), 1);
        QPointer<QMainWindow> image = imageWindows(window).first();
        QVERIFY(backAction(image));
        image->close();
        QTRY_VERIFY(image.isNull());
        QTRY_COMPARE(window.findChildren<QAction *>().size(), actions);
    }
}

void tst_ImageWindow::exitInImageWindowQuits()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    MainWindow window;
    window.show();
    tapRow(listOf(window), 0);
    QTRY_COMPARE(imageWindows(window).size(), 1);
    // value(0) gives nullptr for an empty list, so a menu bar without entries fails the next check
    // instead of reading out of range.
    QAction *exit = imageWindows(window).first()->menuBar()->actions().value(0);
    QVERIFY(exit);
    QCOMPARE(exit->text(), QString("Exit"));

    QCOMPARE(execAfter([exit] { exit->trigger(); }), 0);
}

void tst_ImageWindow::placeholderRowOpensNothing()
{
    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);
    QCOMPARE(rowTexts(list), QStringList {"No images found!"});

    tapRow(list, 0);
    QVERIFY(QMetaObject::invokeMethod(&window, "openCurrentItem"));
    // A window opened late would go unnoticed without running the event loop; the second pass also
    // covers work queued during the first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(imageWindows(window).isEmpty());
}

void tst_ImageWindow::returnOrEnterOpensCurrentRow_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void tst_ImageWindow::returnOrEnterOpensCurrentRow()
{
    QFETCH(int, key);
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    QVERIFY(writeJpeg(pictures->filePath("b.jpg"), QSize(64, 48)));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QListWidget *list = listOf(window);
    list->setFocus();
    // Row 1 instead of the first, so that opening some default row would be caught by the title
    // check.
    list->setCurrentRow(1);

    QTest::keyClick(list, Qt::Key(key));
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QCOMPARE(imageWindows(window).first()->windowTitle(), QString("b.jpg"));
    QVERIFY(!list->item(1)->isSelected());
}

void tst_ImageWindow::quickSecondTapOnSameRowOpens()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    const QPoint at = list->visualItemRect(list->item(0)).center();

    tapRow(list, 0);
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QPointer<QMainWindow> image = imageWindows(window).first();
    image->close();
    // A new window is refused while the old one exists, so the second tap has to wait for its
    // destruction, not just for close().
    QTRY_VERIFY(image.isNull());

    // Within the double-click interval of the first, the second tap arrives as Qt 6 delivers a
    // double click: a press, the double click, a release.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QCOMPARE(imageWindows(window).first()->windowTitle(), QString("a.jpg"));
}

void tst_ImageWindow::openWithoutCurrentRowDoesNothing()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);
    // takeItem() hands ownership to the caller, so the item is deleted here. The list is then
    // empty, and the slots must cope with having no current item.
    delete list->takeItem(0);
    QCOMPARE(list->count(), 0);

    QVERIFY(QMetaObject::invokeMethod(&window, "openCurrentItem"));
    QVERIFY(QMetaObject::invokeMethod(&window, "loadImage"));
    QCoreApplication::processEvents();
    QVERIFY(imageWindows(window).isEmpty());
}

// Widgets need a QApplication, which QTEST_MAIN creates when the test is built with Qt Widgets.
QTEST_MAIN(tst_ImageWindow)
#include "tst_imagewindow.moc"
