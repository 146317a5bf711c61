// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "platform/softkeys.h"
#include "testsupport.h"

#include <QAction>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPointingDevice>
#include <QTest>

using namespace TestSupport;

namespace {

// Opens the photo window on the row showing name (the camera folder's rows, if any, come first).
QMainWindow *openPhotoWindow(MainWindow &window, const QString &name)
{
    QListWidget *list = listOf(window);
    const QList<QListWidgetItem *> rows = list->findItems(name, Qt::MatchExactly);
    if (rows.isEmpty())
        return nullptr;
    tapRow(list, list->row(rows.first()));
    if (!QTest::qWaitFor([&] { return imageWindows(window).size() == 1; }))
        return nullptr;
    QMainWindow *image = imageWindows(window).first();
    return QTest::qWaitForWindowExposed(image) ? image : nullptr;
}

// The mean colour of the pixels of a widget's grab inside rect (logical pixels).
QColor meanColour(QWidget *widget, const QRect &rect)
{
    const QImage shot = widget->grab(rect).toImage();
    qint64 r = 0, g = 0, b = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
        }
    }
    const qint64 n = qMax<qint64>(1, qint64(shot.width()) * shot.height());
    return QColor(int(r / n), int(g / n), int(b / n));
}

int distance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

// The menu-bar soft keys of both windows: finger-sized and apart on a touch screen or in a window
// of a handheld's size, as the style makes them elsewhere, and visibly pressed under a finger or
// the button.
class tst_SoftKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keysFitTheInputDevices_data();
    void keysFitTheInputDevices();

private:
    QScopedPointer<PicturesFolder> pictures;
    QPointingDevice *touchScreen = nullptr;
};

void tst_SoftKeys::init()
{
    pictures.reset();
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
    QVERIFY(writeJpeg(pictures->filePath("softkeys-fixture.jpg"), QSize(64, 48)));
}

void tst_SoftKeys::cleanup()
{
    // Gone with its object: the next test starts without a touch screen.
    delete touchScreen;
    touchScreen = nullptr;
    pictures.reset();
}

void tst_SoftKeys::keysFitTheInputDevices_data()
{
    QTest::addColumn<bool>("touch");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<bool>("fingers");
    QTest::newRow("touch screen") << true << QSize(360, 640) << true;
    QTest::newRow("touch screen, large window") << true << QSize(1280, 1000) << true;
    QTest::newRow("mouse, phone-sized window") << false << QSize(360, 640) << true;
    QTest::newRow("mouse, large window") << false << QSize(1280, 1000) << false;
}

void tst_SoftKeys::keysFitTheInputDevices()
{
    QFETCH(bool, touch);
    QFETCH(QSize, windowSize);
    QFETCH(bool, fingers);
    if (touch)
        touchScreen = QTest::createTouchDevice();
    QCOMPARE(Platform::hasTouchScreen(), touch);

    MainWindow window;
    window.resize(windowSize);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPointer<QMainWindow> image = openPhotoWindow(window, "softkeys-fixture.jpg");
    QVERIFY(image);
    // Opened maximized on the test's small screen; the bar follows its window as it is resized.
    image->showNormal();
    image->resize(windowSize);
    QTRY_COMPARE(image->size(), windowSize);

    // What the style makes of the same keys on a bar left as it is: the desktop's look.
    QMainWindow plain;
    plain.menuBar()->addAction(QStringLiteral("Exit"));
    plain.menuBar()->addAction(QStringLiteral("Back"));
    plain.resize(image->size());
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));

    for (QMainWindow *shown : {static_cast<QMainWindow *>(&window), image.data()}) {
        QMenuBar *bar = shown->menuBar();
        const QList<QAction *> keys = bar->actions();
        QCOMPARE(keys.first()->text(), QString("Exit"));
        QCOMPARE(keys.size(), shown == &window ? 1 : 2);
        for (int i = 0; i < keys.size(); ++i) {
            const QRect key = bar->actionGeometry(keys.at(i));
            if (fingers) {
                QVERIFY2(key.width() >= Platform::FingerKeySize.width()
                                 && key.height() >= Platform::FingerKeySize.height(),
                         qPrintable(QStringLiteral("%1 is %2 x %3")
                                            .arg(keys.at(i)->text())
                                            .arg(key.width())
                                            .arg(key.height())));
                if (i > 0) {
                    const QRect before = bar->actionGeometry(keys.at(i - 1));
                    QVERIFY2(key.left() - before.right() - 1 >= Platform::FingerKeySpacing,
                             qPrintable(QStringLiteral("%1 px between %2 and %3")
                                                .arg(key.left() - before.right() - 1)
                                                .arg(keys.at(i - 1)->text(), keys.at(i)->text())));
                }
                QVERIFY(bar->rect().contains(key));
            } else {
                QCOMPARE(key, plain.menuBar()->actionGeometry(plain.menuBar()->actions().at(i)));
            }
        }
    }

    // A key pressed looks pressed; let go on it, it does its work (Back closes the window).
    QMenuBar *bar = image->menuBar();
    QAction *back = bar->actions().last();
    const QRect key = bar->actionGeometry(back);
    // Its middle, short of the text.
    const QRect inside(key.left() + 2, key.top() + 2, key.width() - 4, 3);
    const QColor idle = meanColour(bar, inside);
    const QPoint centre = bar->mapTo(image, key.center());
    if (touch)
        QTest::touchEvent(image, touchScreen).press(0, centre, image.data());
    else
        QTest::mousePress(bar, Qt::LeftButton, {}, key.center());
    QTRY_VERIFY2(distance(meanColour(bar, inside), idle) > 60,
                 qPrintable(QStringLiteral("pressed %1, idle %2")
                                    .arg(meanColour(bar, inside).name(), idle.name())));
    if (touch)
        QTest::touchEvent(image, touchScreen).release(0, centre, image.data());
    else
        QTest::mouseRelease(bar, Qt::LeftButton, {}, key.center());
    QTRY_VERIFY(image.isNull());
}

QTEST_MAIN(tst_SoftKeys)
#include "tst_softkeys.moc"
