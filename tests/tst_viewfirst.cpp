// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "browser/roles.h"
#include "decode/workerpool.h"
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
#include <QThread>
#include <QTimer>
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
    void sequencePassesRowsTheViewFilled();
    void undecodablePhotoInViewIsMarkedAndFailed();
    void rowsInsertedInViewAreMadeFirst();
    void handOverWaitsForNothing();
    void sequenceRequestGoesFirst();
    void threadsStayWithinThePool();
    void rewrittenPhotoNeverGetsItsOldThumbnail_data();
    void rewrittenPhotoNeverGetsItsOldThumbnail();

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
    // Painted, in the cache as the sequence would have written them, long before it gets there
    // (it makes one row in 500 ms, from the top), and held by the rows as the user sees them.
    for (int row = first; row <= last; ++row) {
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(squareColour(list, row), Qt::green), 5000);
        QVERIFY(hasIcon(list->item(row)));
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
    // What the rows in view began: the sequence's own requests, one each 500 ms, share the queue.
    const auto viewStarted
            = [workers] { return workers->startedCount() - workers->requestsStartedCount(); };
    const auto [first0, last0] = rowsInView(list);
    const int screen = last0 - first0 + 1;
    // The first screen and the one below it are made, and then nothing more.
    for (int row = first0; row <= last0 + screen; ++row)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entryOf(paths.at(row))), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(workers->queuedCount() + workers->runningCount(), 0, 5000);
    const int before = viewStarted();
    // The first row is the sequence's when its first request came before the rows were planned.
    QVERIFY2(before == 2 * screen || before == 2 * screen - 1,
             qPrintable(QString("%1 begun for two screens of %2").arg(before).arg(screen)));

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
    QVERIFY2(viewStarted() - before <= std::max(workers->maxRunningCount(), 2 * screen),
             qPrintable(QString::number(viewStarted() - before)));
    const auto [first, last] = rowsInView(list);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entryOf(paths.at(last))), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(workers->queuedCount() + workers->runningCount(), 0, 5000);
    // At rest: the rows in view and nothing else (at the end there is no screen below).
    QVERIFY2(viewStarted() - before <= (last - first + 1) + workers->maxRunningCount(),
             qPrintable(QString::number(viewStarted() - before)));
    const int afterRest = viewStarted();
    // Quiet once done: nothing more begins while the list stays.
    QTest::qWait(300);
    QCOMPARE(viewStarted(), afterRest);
}

void tst_ViewFirst::sequencePassesRowsTheViewFilled()
{
    const QStringList paths = makePhotos(3);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    const ImageLoader *loader = window.findChild<ImageLoader *>();
    QSignalSpy delivered(loader, &ImageLoader::iconLoaded);
    for (int row = 0; row < 3; ++row)
        QTRY_VERIFY_WITH_TIMEOUT(hasIcon(list->item(row)), 5000);
    const QDateTime written = QFileInfo(entryOf(paths.at(2))).lastModified();
    const qreal ratio = qApp->devicePixelRatio();
    for (int row = 0; row < 3; ++row) {
        const QIcon icon = list->item(row)->data(Qt::DecorationRole).value<QIcon>();
        QCOMPARE(icon.pixmap(QSize(100, 75)).deviceIndependentSize().toSize(), QSize(100, 75));
    }
    // The sequence's start asks for the first photo whatever it has; past that it finds every
    // row filled and ends, so no photo is made twice and no entry is written again.
    QTest::qWait(3 * ImageLoader::IconDelay);
    QVERIFY2(delivered.size() <= 1, qPrintable(QString::number(delivered.size())));
    QVERIFY(loader->workers()->startedCount() <= 4);
    QCOMPARE(QFileInfo(entryOf(paths.at(2))).lastModified(), written);
    if (!delivered.isEmpty()) {
        const QPixmap pixmap = delivered.at(0).at(1).value<QPixmap>();
        QCOMPARE(pixmap.size(), QSize(qRound(100 * ratio), qRound(75 * ratio)));
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
    }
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

void tst_ViewFirst::sequenceRequestGoesFirst()
{
    const QStringList paths = makePhotos(10);
    ThumbnailWorkers::setDefaultCount(1);
    const auto restore = qScopeGuard([] { ThumbnailWorkers::setDefaultCount(0); });
    ImageLoader loader({pictures->path()}, nullptr);
    loader.setDevicePixelRatio(qApp->devicePixelRatio());
    ThumbnailWorkers *workers = loader.workers();
    QCOMPARE(workers->maxRunningCount(), 1);
    QSignalSpy made(workers, &ThumbnailWorkers::made);
    QSignalSpy idle(workers, &ThumbnailWorkers::idle);
    const QSize box = deviceBox(QSize(100, 75), qApp->devicePixelRatio());

    // One runs, two wait; the sequence's request passes them.
    workers->setWanted(paths.mid(0, 3), box);
    QCOMPARE(workers->runningCount(), 1);
    QSignalSpy delivered(&loader, &ImageLoader::iconLoaded);
    loader.loadIcon(paths.at(9), QSize(100, 100));
    QVERIFY(loader.isMakingIcon(paths.at(9)));
    QVERIFY(idle.wait(5000));
    QCOMPARE(made.size(), 4);
    QCOMPARE(made.at(0).at(0).toString(), paths.at(0));
    QCOMPARE(made.at(1).at(0).toString(), paths.at(9));
    QVERIFY(delivered.wait(5000));
    QCOMPARE(delivered.at(0).at(0).toString(), paths.at(9));
    QVERIFY(!delivered.at(0).at(1).value<QPixmap>().isNull());

    // A photo wanted while the sequence's request for it runs is made once.
    loader.loadIcon(paths.at(5), QSize(100, 100));
    workers->setWanted({paths.at(5)}, box);
    QVERIFY(idle.wait(5000));
    QCOMPARE(workers->startedCount(), 5);
    for (const QString &path : paths.mid(0, 3) + QStringList {paths.at(5), paths.at(9)})
        QVERIFY2(QFileInfo::exists(entryOf(path)), qPrintable(path));
}

void tst_ViewFirst::threadsStayWithinThePool()
{
    const auto threadCount = [] {
        return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    // Qt Test's watchdog and whatever the platform started before the browser.
    const int before = threadCount();
    const QStringList paths = makePhotos(40);
    int most = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { most = qMax(most, threadCount()); });
    sample.start(2);
    MainWindow window;
    window.resize(400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    const auto [first, last] = rowsInView(list);
    for (int row = first; row <= last; ++row)
        QTRY_VERIFY_WITH_TIMEOUT(hasIcon(list->item(row)), 5000);
    // And a while of the sequence, the folder watcher's scan and a photo window's decodes.
    list->setCurrentRow(0);
    QVERIFY(QMetaObject::invokeMethod(&window, "openCurrentItem"));
    QTRY_VERIFY(photoWindow(window));
    QTest::qWait(3 * ImageLoader::IconDelay);
    photoWindow(window)->close();
    most = qMax(most, threadCount());
    // The workers and Qt's own pool (which takes pieces of the GUI thread's fills) share one
    // budget, which a machine of fewer than six cores passes by the pool's least two workers.
    const int cores = QThread::idealThreadCount();
    const int pool = qMax(threadBudget(cores), workerPoolSize(cores) + qtPoolSize(cores));
    QVERIFY2(most - before <= pool,
             qPrintable(QString("%1 threads, %2 before, a pool of %3")
                                .arg(most)
                                .arg(before)
                                .arg(pool)));
}

void tst_ViewFirst::rewrittenPhotoNeverGetsItsOldThumbnail_data()
{
    QTest::addColumn<bool>("bySequence");
    QTest::newRow("the sequence's request") << true;
    QTest::newRow("a row in view's work") << false;
}

void tst_ViewFirst::rewrittenPhotoNeverGetsItsOldThumbnail()
{
    QFETCH(bool, bySequence);
    // Large, so that its old decode is still running or unread when it changes.
    const QString path = pictures->filePath("big.jpg");
    QImage red(QSize(6000, 4500), QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(writeFile(path, jpegOf(red, 90)));
    ImageLoader loader({pictures->path()}, nullptr);
    ThumbnailWorkers *workers = loader.workers();
    QSignalSpy made(workers, &ThumbnailWorkers::made);
    QSignalSpy delivered(&loader, &ImageLoader::iconLoaded);
    const QSize box = deviceBox(QSize(100, 100), qApp->devicePixelRatio());
    if (bySequence)
        loader.loadIcon(path, QSize(100, 100));
    else
        workers->setWanted({path}, box);
    QVERIFY(workers->isRunning(path));

    // Written again, as the camera adds its metadata, in another colour and with a later time.
    QImage blue(QSize(600, 450), QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(writeFile(path, jpegOf(blue, 90)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(10),
                             QFileDevice::FileModificationTime));
    file.close();
    loader.forgetIcon(path);

    QImage got;
    if (bySequence) {
        QVERIFY(delivered.wait(10000));
        got = delivered.at(0).at(1).value<QPixmap>().toImage();
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(made.size(), 1, 10000);
        got = made.at(0).at(1).value<QImage>();
    }
    QVERIFY(!got.isNull());
    QVERIFY2(sameColour(got.pixelColor(got.width() / 2, got.height() / 2), Qt::blue),
             qPrintable(got.pixelColor(got.width() / 2, got.height() / 2).name()));
    // Nothing of the old photo comes after it either.
    QTest::qWait(2 * ImageLoader::IconDelay);
    for (const QList<QVariant> &args : std::as_const(made)) {
        const QImage image = args.at(1).value<QImage>();
        QVERIFY(sameColour(image.pixelColor(image.width() / 2, image.height() / 2), Qt::blue));
    }
}

QTEST_MAIN(tst_ViewFirst)
#include "tst_viewfirst.moc"
