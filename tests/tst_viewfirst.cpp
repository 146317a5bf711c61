// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "browser/roles.h"
#include "imagesource/imageloader.h"
#include "imagesource/thumbnailworkers.h"
#include "testsupport.h"
#include "thumbnails/thumbnailcache.h"
#include "thumbnails/thumbnailpixmapcache.h"
#include "thumbnails/thumbnailsource.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <algorithm>

using namespace TestSupport;

namespace {

bool hasIcon(const QListWidgetItem *item)
{
    return !item->data(Qt::DecorationRole).value<QIcon>().isNull();
}

QPair<int, int> rowsInView(const QListWidget *list)
{
    const QModelIndex first = list->indexAt(QPoint(0, 0));
    const QModelIndex last = list->indexAt(QPoint(0, list->viewport()->height() - 1));
    return {first.row(), last.isValid() ? last.row() : list->count() - 1};
}

} // namespace

// Rows in view get their thumbnails on workers before the sequence reaches them.
class tst_ViewFirst : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void jumpFillsTheRowsInViewIntoTheCache();
    void flingBeginsNothingUntilTheListRests();
    void sequenceTakesOverWhatWasMadeWithoutWork();
    void undecodablePhotoInViewIsMarkedAndFailed();
    void rowsInsertedInViewAreMadeFirst();
    void handOverWaitsForNothing();
    void sequenceThreadHelpsWhileItIsFree();

private:
    QString entryOf(const QString &path) const
    {
        const ThumbnailCache cache(pictures->cacheHome() + "/thumbnails");
        return cache.entryPath(thumbnailKeys(path), qCeil(100 * qApp->devicePixelRatio() - 0.01));
    }
    QStringList makePhotos(int count, const QString &prefix = "p");

    std::unique_ptr<PicturesFolder> pictures;
};

void tst_ViewFirst::init()
{
    ImageLoader::setDefaultRoots({QString()});
    pictures = std::make_unique<PicturesFolder>();
    QVERIFY(pictures->isValid());
}

void tst_ViewFirst::cleanup()
{
    pictures.reset();
}

QStringList tst_ViewFirst::makePhotos(int count, const QString &prefix)
{
    QImage green(QSize(640, 480), QImage::Format_RGB32);
    green.fill(Qt::green);
    const QByteArray greenJpeg = jpegOf(green, 90);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << pictures->filePath(QString("%1%2.jpg").arg(prefix).arg(i, 4, 10, QChar('0')));
        if (!writeFile(paths.last(), greenJpeg))
            qFatal("could not write %s", qPrintable(paths.last()));
    }
    return paths;
}

void tst_ViewFirst::jumpFillsTheRowsInViewIntoTheCache()
{
    const QStringList paths = makePhotos(300);
    MainWindow window;
    window.resize(400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);

    list->scrollToItem(list->item(150), QAbstractItemView::PositionAtCenter);
    const auto [first, last] = rowsInView(list);
    QVERIFY(first > 100);
    // Painted, and in the cache as the sequence would have written them, long before it gets
    // there (it makes one row in 500 ms, from the top).
    for (int row = first; row <= last; ++row) {
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(squareColour(list, row), Qt::green), 5000);
        QVERIFY(!hasIcon(list->item(row)));
        QVERIFY2(QFileInfo::exists(entryOf(paths.at(row))), qPrintable(paths.at(row)));
    }
    // Rows more than a screen from the view were not begun.
    const int screen = last - first + 1;
    for (int row : {0 + 20, first - screen - 2, last + screen + 2, 299})
        QVERIFY2(!QFileInfo::exists(entryOf(paths.at(row))), qPrintable(QString::number(row)));
}

void tst_ViewFirst::flingBeginsNothingUntilTheListRests()
{
    const QStringList paths = makePhotos(600);
    MainWindow window;
    window.resize(400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    const ThumbnailWorkers *workers = window.findChild<ImageLoader *>()->workers();
    const auto [first0, last0] = rowsInView(list);
    const int screen = last0 - first0 + 1;
    // The first screen and the one below it are made, and then nothing more.
    for (int row = first0; row <= last0 + screen; ++row)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entryOf(paths.at(row))), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(workers->queuedCount() + workers->runningCount(), 0, 5000);
    const int before = workers->startedCount();
    QCOMPARE(before, 2 * screen);

    // A fast fling: four rows a frame, to the end, each frame painted before the next. The frames
    // are not spaced by a clock: on a loaded machine a 16 ms wait can outlast the list's rest.
    QScrollBar *bar = list->verticalScrollBar();
    const int step = 4
            * (list->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                       ? 1
                       : list->sizeHintForRow(0));
    for (int y = bar->value(); y < bar->maximum(); y += step) {
        bar->setValue(y);
        QCoreApplication::processEvents();
    }
    bar->setValue(bar->maximum());
    // What began during the fling: what was waiting when it started, and should a frame have come
    // late enough to look like a rest, no more than the two screens a rest plans.
    QVERIFY2(workers->startedCount() - before <= std::max(workers->maxRunningCount(), 2 * screen),
             qPrintable(QString::number(workers->startedCount() - before)));
    const auto [first, last] = rowsInView(list);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entryOf(paths.at(last))), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(workers->queuedCount() + workers->runningCount(), 0, 5000);
    // At rest: the rows in view and nothing else (at the end there is no screen below).
    QVERIFY2(workers->startedCount() - before <= (last - first + 1) + workers->maxRunningCount(),
             qPrintable(QString::number(workers->startedCount() - before)));
    const int afterRest = workers->startedCount();
    // Quiet once done: nothing more begins while the list stays.
    QTest::qWait(300);
    QCOMPARE(workers->startedCount(), afterRest);
}

void tst_ViewFirst::sequenceTakesOverWhatWasMadeWithoutWork()
{
    const QStringList paths = makePhotos(3);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    const ImageLoader *loader = window.findChild<ImageLoader *>();
    for (const QString &path : paths)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entryOf(path)), 5000);
    const QDateTime written = QFileInfo(entryOf(paths.at(2))).lastModified();

    QSignalSpy delivered(loader, &ImageLoader::iconLoaded);
    QTRY_VERIFY_WITH_TIMEOUT(hasIcon(list->item(2)), 5000);
    QCOMPARE(delivered.size(), 3);
    // Each arrived from the pixels made ahead, in the sequence's order, and nothing was made
    // twice: the workers began each photo once and the entry was not written again.
    QCOMPARE(loader->handedOverCount(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(delivered.at(i).at(0).toString(), paths.at(i));
    QCOMPARE(loader->workers()->startedCount(), 3);
    QCOMPARE(QFileInfo(entryOf(paths.at(2))).lastModified(), written);
    const qreal ratio = qApp->devicePixelRatio();
    const QPixmap pixmap = delivered.at(0).at(1).value<QPixmap>();
    QCOMPARE(pixmap.size(), QSize(qRound(100 * ratio), qRound(75 * ratio)));
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
}

void tst_ViewFirst::undecodablePhotoInViewIsMarkedAndFailed()
{
    const QStringList paths = makePhotos(2);
    const QString bad = pictures->filePath("p0001.jpg");
    QVERIFY(writeFile(bad, QByteArray("\xff\xd8\xff\xe0 not a photo at all", 24)));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    QTRY_VERIFY_WITH_TIMEOUT(list->item(1)->data(BrokenRole).toBool(), 5000);
    const ThumbnailCache cache(pictures->cacheHome() + "/thumbnails");
    QVERIFY(QFileInfo::exists(cache.failureEntryPath(thumbnailKeys(bad))));
    QVERIFY(!hasIcon(list->item(1)));
    QVERIFY(!list->item(0)->data(BrokenRole).toBool());
}

void tst_ViewFirst::rowsInsertedInViewAreMadeFirst()
{
    const QStringList paths = makePhotos(200);
    MainWindow window;
    window.resize(400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    const ThumbnailWorkers *workers = window.findChild<ImageLoader *>()->workers();
    QTRY_COMPARE_WITH_TIMEOUT(workers->queuedCount() + workers->runningCount(), 0, 5000);

    // New photos arrive as rows at the top, where the list is looking.
    const QStringList arrived = makePhotos(3, "a");
    for (int i = 0; i < arrived.size(); ++i) {
        auto *item = new QListWidgetItem(ImageLoader::fileName(arrived.at(i)));
        item->setData(PathRole, arrived.at(i));
        list->insertItem(i, item);
    }
    for (int i = 0; i < arrived.size(); ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entryOf(arrived.at(i))), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(squareColour(list, i), Qt::green), 5000);
    }
}

void tst_ViewFirst::handOverWaitsForNothing()
{
    // A large photo without an EXIF thumbnail: its decode takes a while on the worker.
    const QString big = pictures->filePath("big.jpg");
    QVERIFY(writeFile(big, photoLikeJpeg(QSize(6000, 4500), false, 90)));
    ImageLoader loader({pictures->path()}, nullptr);
    QSignalSpy delivered(&loader, &ImageLoader::iconLoaded);
    loader.loadIcon(big, QSize(100, 100));
    // Asked for at once (as if its delay were over): it answers when the work is done, not by
    // waiting for it here.
    QVERIFY(QMetaObject::invokeMethod(&loader, "doLoadIcon"));
    QCOMPARE(delivered.size(), 0);
    QVERIFY(delivered.wait(10000));
    QCOMPARE(delivered.at(0).at(0).toString(), big);
    QCOMPARE(delivered.at(0).at(1).value<QPixmap>().size(), QSize(100, 75));
    // The request's own timer answers once more, as it always did (on a slow machine, under an
    // emulator, together with the first once the work is done).
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, ImageLoader::IconDelay * 4);
    QTest::qWait(0);
    QCOMPARE(delivered.size(), 2);
}

void tst_ViewFirst::sequenceThreadHelpsWhileItIsFree()
{
    const QStringList paths = makePhotos(10);
    ThumbnailWorkers::setDefaultCount(1);
    const auto restore = qScopeGuard([] { ThumbnailWorkers::setDefaultCount(0); });
    ImageLoader loader({pictures->path()}, nullptr);
    ThumbnailWorkers *workers = loader.workers();
    QCOMPARE(workers->workerCount(), 1);
    QSignalSpy made(workers, &ThumbnailWorkers::made);
    QSignalSpy idle(workers, &ThumbnailWorkers::idle);
    const QSize box = deviceBox(QSize(100, 75), qApp->devicePixelRatio());

    // Nothing of the sequence's runs: its thread takes a photo beside the one worker.
    workers->setWanted(paths.mid(0, 3), box);
    QCOMPARE(workers->runningCount(), 2);
    QVERIFY(workers->isHelping());
    QVERIFY(idle.wait(5000));
    QCOMPARE(made.size(), 3);

    // While the sequence's own work runs there, its thread is not lent.
    QSignalSpy delivered(&loader, &ImageLoader::iconLoaded);
    loader.loadIcon(paths.at(9), QSize(100, 100));
    workers->setWanted(paths.mid(3, 3), box);
    QCOMPARE(workers->runningCount(), 1);
    QVERIFY(!workers->isHelping());
    QVERIFY(delivered.wait(5000));
    QCOMPARE(delivered.at(0).at(0).toString(), paths.at(9));
    QVERIFY(!delivered.at(0).at(1).value<QPixmap>().isNull());
    QTRY_COMPARE_WITH_TIMEOUT(made.size(), 6, 5000);

    // Its request answered, it helps again.
    workers->setWanted(paths.mid(6, 3), box);
    QCOMPARE(workers->runningCount(), 2);
    QVERIFY(workers->isHelping());
    QTRY_COMPARE_WITH_TIMEOUT(made.size(), 9, 5000);
    // Each photo was made once, into the cache.
    QCOMPARE(workers->startedCount(), 9);
    QSet<QString> madePaths;
    for (const QList<QVariant> &args : std::as_const(made)) {
        madePaths.insert(args.at(0).toString());
        QVERIFY(!args.at(1).value<QImage>().isNull());
    }
    QCOMPARE(madePaths.size(), 9);
    for (const QString &path : paths.mid(0, 9))
        QVERIFY2(QFileInfo::exists(entryOf(path)), qPrintable(path));
}

QTEST_MAIN(tst_ViewFirst)
#include "tst_viewfirst.moc"
