// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "imagesource/imageloader.h"
#include "platform/stackedwindow.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenuBar>
#include <QMetaMethod>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace TestSupport;

namespace {

// An item without a decoration gives a null icon, which the tests read as "no thumbnail yet".
QIcon iconOf(const QListWidgetItem *item)
{
    return item->data(Qt::DecorationRole).value<QIcon>();
}

// Returns the row count when no row lacks an icon, so a result of n says that the first n rows are
// filled, whatever the rows below hold.
int firstRowWithoutIcon(const QListWidget *list)
{
    for (int row = 0; row < list->count(); ++row) {
        if (iconOf(list->item(row)).isNull())
            return row;
    }
    return list->count();
}

// Returns once every thumbnail request made before the call has been answered: the loader's
// answer is a timer of IconDelay started with the request, and timers of one interval and kind
// fire in the order they were started, however loaded the machine is.
void waitOutRequestsMadeSoFar()
{
    bool due = false;
    QTimer::singleShot(ImageLoader::IconDelay, [&due] { due = true; });
    // The timeout is a ceiling, not a delay: the wait runs the event loop and ends soon after the
    // timer has fired.
    QTRY_VERIFY_WITH_TIMEOUT(due, 60000);
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, so no test sees another's files.
    void init();

    void slotsAreReachableByNameInDeclaredOrder();
    void showsOneRowPerImageInScanOrder();
    void showsPlaceholderWhenNothingFound();
    void contextMenuOnlyOnTheList();
    void exitQuitsWithStatusZero();

    void thumbnailsArriveTopToBottomOneAtATime();
    void unreadableFileDoesNotStopLaterRows();
    void rowDeletedWhileRequestPendingGetsNothing();
    void rowsWithTheSamePathBothFill();

private:
    // Held here rather than in the tests, so that the folder outlives the window a test makes on
    // its stack.
    QScopedPointer<PicturesFolder> pictures;
};

void tst_MainWindow::init()
{
    // Two steps on purpose: reset(new PicturesFolder) alone would build the new folder first and
    // destroy the old one after it, and the old one's restoring would then undo the new one's
    // environment.
    pictures.reset(); // the old folder restores the environment it found
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
}

// The keyboard slots are reached only by name, and a slot's index follows its declaration.
void tst_MainWindow::slotsAreReachableByNameInDeclaredOrder()
{
    const auto methods = [](const QMetaObject &meta) {
        QStringList found;
        // methodCount includes inherited methods; starting at methodOffset leaves just those the
        // class declares itself, in order of their index.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            found << QString("%1 %2").arg(method.methodType() == QMetaMethod::Signal ? "signal"
                                                                                     : "slot",
                                          QString::fromLatin1(method.methodSignature()));
        }
        return found;
    };
    // Compares names, signatures and order together, so adding, renaming or moving a slot means
    // changing this list too.
    QCOMPARE(methods(MainWindow::staticMetaObject),
             (QStringList {"slot itemClicked(QListWidgetItem*)", "slot startIconLoading()",
                           "slot iconLoaded(QString,QPixmap)", "slot showContextMenu(QPoint)",
                           "slot openCurrentItem()", "slot deleteCurrentItem()", "slot loadImage()",
                           "slot keyboardEnabled()", "slot keyboardDisabled()"}));
    QCOMPARE(methods(ImageLoader::staticMetaObject),
             (QStringList {"signal iconLoaded(QString,QPixmap)", "slot doLoadIcon()"}));
    // indexOfSlot counts from the base classes up, which is the index method() expects. Being
    // private does not keep a slot from being called by name.
    QCOMPARE(MainWindow::staticMetaObject
                     .method(MainWindow::staticMetaObject.indexOfSlot("loadImage()"))
                     .access(),
             QMetaMethod::Private);
}

void tst_MainWindow::showsOneRowPerImageInScanOrder()
{
    // The files have to exist before the window is made, because the rows are checked right after
    // its construction, with no event loop run in between.
    QVERIFY(writeJpeg(pictures->filePath("b.jpg"), QSize(64, 48)));
    QVERIFY(writeJpeg(pictures->filePath("A.JPG"), QSize(64, 48)));
    QVERIFY(QDir(pictures->path()).mkdir("c"));
    QVERIFY(writeJpeg(pictures->filePath("c/d.jpeg"), QSize(64, 48)));
    QVERIFY(writeFile(pictures->filePath("notes.txt"), "x"));

    MainWindow window;
    QCOMPARE(window.windowTitle(), QString("Snapdeck"));
    QVERIFY(window.testAttribute(Platform::StackedWindowAttribute));

    QListWidget *list = listOf(window);
    QVERIFY(list);
    // A row shows the bare file name but takes its place by the path: d.jpeg comes last because
    // its folder c sorts after b.jpg. With case ignored A.JPG comes first, and notes.txt gets no
    // row.
    QCOMPARE(rowTexts(list), (QStringList {"A.JPG", "b.jpg", "d.jpeg"}));
    const QStringList paths {pictures->filePath("A.JPG"), pictures->filePath("b.jpg"),
                             pictures->filePath("c/d.jpeg")};
    for (int row = 0; row < list->count(); ++row) {
        QCOMPARE(list->item(row)->data(PathRole).toString(), paths.at(row));
        QCOMPARE(list->item(row)->type(), int(QListWidgetItem::Type));
    }
    QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    const QList<QAction *> menu = window.menuBar()->actions();
    // Exit sits directly in the menu bar as its one action, not inside a menu.
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.first()->text(), QString("Exit"));
}

void tst_MainWindow::showsPlaceholderWhenNothingFound()
{
    QVERIFY(writeFile(pictures->filePath("holiday.png"), "not a jpeg"));

    MainWindow window;
    QListWidget *list = listOf(window);
    QCOMPARE(rowTexts(list), QStringList {"No images found!"});
    // The placeholder is a row like others in the list, but has no path. That is what tells it
    // from a photo.
    QVERIFY(!list->item(0)->data(PathRole).isValid());
    QVERIFY(iconOf(list->item(0)).isNull());

    // The thumbnail timer's slot finds no images and leaves the list as it was.
    const QSize iconSize = list->iconSize();
    ImageLoader *loader = window.findChild<ImageLoader *>();
    QVERIFY(loader);
    QSignalSpy requests(loader, &ImageLoader::iconLoaded);
    // Calls the slot directly instead of waiting for the timer, so the checks below follow a run
    // known to have happened.
    QVERIFY(QMetaObject::invokeMethod(&window, "startIconLoading"));
    // With photos the icon size becomes 100x100 once thumbnails load; here it has to stay as it
    // was.
    QCOMPARE(list->iconSize(), iconSize);
    // A request made by mistake would be answered only later, so counting at once would prove
    // nothing.
    waitOutRequestsMadeSoFar();
    QCOMPARE(requests.count(), 0);
}

void tst_MainWindow::contextMenuOnlyOnTheList()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    MainWindow window;
    QListWidget *list = listOf(window);
    QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(window.contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(window.menuBar()->contextMenuPolicy(), Qt::NoContextMenu);
    // With NoContextMenu Qt hands the request on to the parent widget. From the viewport and the
    // scroll bar it thus goes up towards the list, while from the menu bar it reaches the window,
    // which has no menu either.
    QCOMPARE(list->viewport()->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(list->verticalScrollBar()->contextMenuPolicy(), Qt::NoContextMenu);
}

void tst_MainWindow::exitQuitsWithStatusZero()
{
    MainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // value(0) gives a null pointer for an empty menu bar, which the next check reports; first()
    // would not be allowed there.
    QAction *exit = window.menuBar()->actions().value(0);
    QVERIFY(exit);

    QCOMPARE(execAfter([exit] { exit->trigger(); }), 0);
}

void tst_MainWindow::thumbnailsArriveTopToBottomOneAtATime()
{
    const QList<QSize> sizes {{640, 480}, {480, 640}, {50, 50}, {300, 100}};
    for (int i = 0; i < sizes.size(); ++i)
        QVERIFY(writeJpeg(pictures->filePath(QString("%1.jpg").arg(i)), sizes.at(i)));

    QElapsedTimer clock;
    clock.start();
    // Not shown: rows in view get theirs at once, and the sequence is for the rows nobody sees.
    MainWindow window;
    QListWidget *list = listOf(window);
    QCOMPARE(list->count(), sizes.size());

    qint64 previous = 0;
    for (int row = 0; row < list->count(); ++row) {
        QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(row)).isNull(), 5000);
        const qint64 now = clock.elapsed();
        // One at a time, in row order: nothing below this row has a thumbnail yet.
        QCOMPARE(firstRowWithoutIcon(list), row + 1);
        QVERIFY2(now - previous >= (row == 0 ? 550 : 450), qPrintable(QString::number(now)));
        previous = now;
    }
    QCOMPARE(list->iconSize(), QSize(100, 100));

    // In device pixels: a screen of ratio 2 gets thumbnails of twice the pixels.
    const qreal ratio = window.devicePixelRatioF();
    const QList<QSize> expected {{100, 75}, {75, 100}, {100, 100}, {100, 33}};
    for (int row = 0; row < list->count(); ++row)
        QCOMPARE(iconOf(list->item(row)).availableSizes(),
                 QList<QSize> {(QSizeF(expected.at(row)) * ratio).toSize()});
}

void tst_MainWindow::unreadableFileDoesNotStopLaterRows()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    // The name ends in .jpg, so the file gets a row although its content cannot be decoded.
    QVERIFY(writeFile(pictures->filePath("b.jpg"), "not a picture"));
    QVERIFY(writeJpeg(pictures->filePath("c.jpg"), QSize(64, 48)));
    QVERIFY(writeJpeg(pictures->filePath("d.jpg"), QSize(64, 48)));

    MainWindow window;
    QListWidget *list = listOf(window);
    ImageLoader *loader = window.findChild<ImageLoader *>();
    QSignalSpy results(loader, &ImageLoader::iconLoaded);

    // Row 3 is the last one, and rows are served from top to bottom, so its icon means the rows
    // above have had their turn.
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(3)).isNull(), 6000);
    QVERIFY(!iconOf(list->item(2)).isNull());
    QVERIFY(iconOf(list->item(1)).isNull());

    // The sequence has ended: the broken file was asked for once and is not asked for again.
    waitOutRequestsMadeSoFar();
    // Four rows, four answers: the broken file is answered too, with a null pixmap, and the
    // sequence goes on from there. A retry would make a fifth.
    QCOMPARE(results.count(), 4);
    QCOMPARE(results.at(1).at(0).toString(), pictures->filePath("b.jpg"));
    QVERIFY(results.at(1).at(1).value<QPixmap>().isNull());
}

void tst_MainWindow::rowDeletedWhileRequestPendingGetsNothing()
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        QVERIFY(writeJpeg(pictures->filePath(name), QSize(64, 48)));

    MainWindow window;
    QListWidget *list = listOf(window);
    ImageLoader *loader = window.findChild<ImageLoader *>();
    QSignalSpy results(loader, &ImageLoader::iconLoaded);

    // Row a's thumbnail has just arrived and row b's request is pending. (Waited for by polling:
    // a quit the exit test left behind would end a nested event loop at once.)
    QTRY_VERIFY_WITH_TIMEOUT(results.size() == 1, 5000);
    QVERIFY(!iconOf(list->item(0)).isNull());
    QScopedPointer<QListWidgetItem> taken(list->takeItem(1));
    QCOMPARE(taken->text(), QString("b.jpg"));

    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(1)).isNull(), 5000);
    QCOMPARE(list->item(1)->text(), QString("c.jpg"));
    QVERIFY(iconOf(taken.data()).isNull());
    QCOMPARE(results.at(1).at(0).toString(), pictures->filePath("b.jpg"));
}

void tst_MainWindow::rowsWithTheSamePathBothFill()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    QVERIFY(writeJpeg(pictures->filePath("b.jpg"), QSize(64, 48)));

    MainWindow window;
    QListWidget *list = listOf(window);
    // A second row for the same file, as when one image folder lies inside the other.
    auto *twin = new QListWidgetItem("a.jpg");
    twin->setData(PathRole, pictures->filePath("a.jpg"));
    // The list takes ownership of the twin. It goes in before the event loop runs, giving the rows
    // a.jpg, a.jpg, b.jpg.
    list->insertItem(1, twin);

    // 3 is the row count, so no row lacks an icon. If the path's first row alone were filled, the
    // result would stay at 1.
    QTRY_VERIFY_WITH_TIMEOUT(firstRowWithoutIcon(list) == 3, 5000);
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
