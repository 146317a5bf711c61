// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "platform/longpress.h"
#include "testsupport.h"

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPointingDevice>
#include <QScreen>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace TestSupport;

// Finger input on the list: flicks scroll, taps open, a held finger gives the menu.
class tst_Touch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void flickScrollsWithoutOpeningOrSelecting();
    void dragBackToStartRowOpensNothing();
    void tapOpensTheImage();
    void heldFingerShowsMenuAndOpensNothing();

private:
    QPointingDevice *touchscreen = nullptr;
    QScopedPointer<PicturesFolder> pictures;
    QScopedPointer<MainWindow> window;
    QListWidget *list = nullptr;
};

// One browser for all: the scroller's press handling is shared by every scroller of the program,
// and a list destroyed under a finger's press (which the browser never does) leaves it confused.
void tst_Touch::initTestCase()
{
    touchscreen = QTest::createTouchDevice();
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
    const QByteArray jpeg = photoLikeJpeg(QSize(40, 30), false);
    for (int i = 0; i < 30; ++i)
        QVERIFY(writeFile(pictures->filePath(QString("photo%1.jpg").arg(i, 2, 10, QChar('0'))),
                          jpeg));
    window.reset(new MainWindow);
    // On the screen whatever its ratio: a touch off the screen reaches no window.
    window->resize(QSize(400, 500).boundedTo(window->screen()->availableGeometry().size()));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    list = listOf(*window);
    // Thumbnail rows are 100 pixels high; make them so now rather than after the first timer.
    list->setIconSize(QSize(100, 100));
    QCoreApplication::processEvents();
}

void tst_Touch::init()
{
    for (QMainWindow *image : imageWindows(*window))
        delete image;
    QTRY_COMPARE(QScroller::scroller(list->viewport())->state(), QScroller::Inactive);
    list->scrollToTop();
    list->clearSelection();
}

void tst_Touch::cleanupTestCase()
{
    window.reset();
    pictures.reset();
}

void tst_Touch::flickScrollsWithoutOpeningOrSelecting()
{
    QSignalSpy clicks(list, &QListWidget::itemClicked);
    QWidget *viewport = list->viewport();
    QCOMPARE(list->verticalScrollBar()->value(), 0);

    QPoint at(100, viewport->height() - 20);
    QTest::touchEvent(viewport, touchscreen).press(0, at, viewport);
    for (int i = 0; i < 12; ++i) {
        at.ry() -= 30;
        QTest::qWait(10); // a finger moves over time; the scroller measures its speed
        QTest::touchEvent(viewport, touchscreen).move(0, at, viewport);
    }
    QTest::touchEvent(viewport, touchscreen).release(0, at, viewport);

    QTRY_VERIFY(list->verticalScrollBar()->value() > 0);
    QCoreApplication::processEvents();
    QCOMPARE(clicks.count(), 0);
    QVERIFY(imageWindows(*window).isEmpty());
    QVERIFY(list->selectedItems().isEmpty());
}

void tst_Touch::dragBackToStartRowOpensNothing()
{
    QSignalSpy clicks(list, &QListWidget::itemClicked);
    QWidget *viewport = list->viewport();
    const QPoint start = list->visualItemRect(list->item(1)).center();
    QTest::touchEvent(viewport, touchscreen).press(0, start, viewport);
    for (int dy : {15, 30, 45, 30, 15, 0}) {
        QTest::qWait(10);
        QTest::touchEvent(viewport, touchscreen).move(0, start + QPoint(0, dy), viewport);
    }
    QTest::touchEvent(viewport, touchscreen).release(0, start, viewport);
    // A photo opens only from a click, and the click comes with the release, so none came.
    QCoreApplication::processEvents();
    QCOMPARE(clicks.count(), 0);
    QVERIFY(imageWindows(*window).isEmpty());
}

void tst_Touch::tapOpensTheImage()
{
    const QPoint at = list->visualItemRect(list->item(1)).center();
    QTest::touchEvent(list->viewport(), touchscreen).press(0, at, list->viewport());
    QTest::touchEvent(list->viewport(), touchscreen).release(0, at, list->viewport());
    QTRY_COMPARE(imageWindows(*window).size(), 1);
    QCOMPARE(imageWindows(*window).first()->windowTitle(), QString("photo01.jpg"));

    // Back, and the same row tapped again at once, opens it again.
    QPointer<QMainWindow> image = imageWindows(*window).first();
    image->close();
    QTRY_VERIFY(image.isNull());
    for (int wait : {0, 150, 300, 450}) {
        QTest::qWait(wait);
        QTest::touchEvent(list->viewport(), touchscreen).press(0, at, list->viewport());
        QTest::touchEvent(list->viewport(), touchscreen).release(0, at, list->viewport());
        QTRY_COMPARE(imageWindows(*window).size(), 1);
        image = imageWindows(*window).first();
        image->close();
        QTRY_VERIFY(image.isNull());
    }
}

void tst_Touch::heldFingerShowsMenuAndOpensNothing()
{
    QSignalSpy clicks(list, &QListWidget::itemClicked);
    bool menuSeen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            menuSeen = true;
            menu->close();
        }
    });
    poll.start(10);

    const QPoint at = list->visualItemRect(list->item(2)).center();
    QTest::touchEvent(list->viewport(), touchscreen).press(0, at, list->viewport());
    QTRY_VERIFY_WITH_TIMEOUT(menuSeen, 3000);
    QTest::touchEvent(list->viewport(), touchscreen).release(0, at, list->viewport());
    QCoreApplication::processEvents();

    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(clicks.count(), 0);
    QVERIFY(imageWindows(*window).isEmpty());
}

QTEST_MAIN(tst_Touch)
#include "tst_touch.moc"
