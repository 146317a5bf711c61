// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "browser/thumbnailicon.h"
#include "browser/thumbnaillist.h"
#include "imagesource/imageloader.h"
#include "testsupport.h"
#include "thumbnails/thumbnailcache.h"
#include "thumbnails/thumbnailsource.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QListWidget>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace TestSupport;

namespace {

QIcon iconOf(const QListWidgetItem *item)
{
    return item->data(Qt::DecorationRole).value<QIcon>();
}

// The row's thumbnail as the list would draw it, in device pixels.
QImage thumbnailOf(const QListWidget *list, int row)
{
    return iconOf(list->item(row))
            .pixmap(list->iconSize(), list->devicePixelRatioF())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
}

QImage filled(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

bool near(QRgb c, const QColor &expected, int tolerance = 40)
{
    return qAbs(qRed(c) - expected.red()) <= tolerance
            && qAbs(qGreen(c) - expected.green()) <= tolerance
            && qAbs(qBlue(c) - expected.blue()) <= tolerance;
}

// The files under folder, as paths relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// The folder of the cache flavour that holds thumbnails for the list at this pixel ratio.
QString flavourFolder(qreal ratio)
{
    return ThumbnailCache::flavourSize(qCeil(100 * ratio - 0.01)) <= 128 ? "normal" : "large";
}

// A fine checkerboard: any resampling on the way to the screen shows as grey.
QPixmap checkerPixmap(const QSize &size, qreal ratio)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(250, 20, 20) : qRgb(10, 10, 240));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// What f returns, run on a thread of its own: the thumbnail code refuses the GUI thread.
template<typename F> auto onWorker(F f)
{
    decltype(f()) result {};
    std::unique_ptr<QThread> thread(QThread::create([&] { result = f(); }));
    thread->start();
    thread->wait();
    return result;
}

// Paths a fake fetch was asked for, from its worker thread.
struct Asked
{
    QStringList take()
    {
        const QMutexLocker lock(&mutex);
        return paths;
    }
    void add(const QString &path)
    {
        const QMutexLocker lock(&mutex);
        paths << path;
    }
    QMutex mutex;
    QStringList paths;
};

} // namespace

class tst_Thumbnails : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void iconHandleDrawsLikeAPixmapIcon();
    void iconPixelsKeepTheirBudget();
    void sourceFetchesAgainWithoutDecoding();
    void cacheHitFitsToTheEntrysPhotoSize_data();
    void cacheHitFitsToTheEntrysPhotoSize();
    void decodedThumbnailTellsTheCacheItsPhotoSize();
    void loaderMakesDevicePixels_data();
    void loaderMakesDevicePixels();
    void workStartsWhenTheRequestIsMade();
    void pixelWorkOnTheGuiThreadIsStopped();

    void laterStartShowsCachedThumbnailsAtOnce();
    void jumpShowsCachedThumbnailsAtOnce();
    void flingKeepsTheFetchQueueBounded();
    void readRunningWhenForgottenIsDropped();
    void staleTemporariesAreRemovedOnTheNextWrite();

    void thumbnailsAreSharpAtTheWindowsRatio();
    void brokenMarkForUndecodableRow();
    void failEntryIsHonouredOnTheNextStart();
    void thumbnailIsReadBackOnTheNextStartWithoutADecode();
    void changedPhotoGetsANewThumbnail();
    void brokenCacheStillGivesThumbnails_data();
    void brokenCacheStillGivesThumbnails();
    void sidewaysPhotoUsesItsEmbeddedThumbnailUpright();
    void photosInsideTheCacheAreNotWrittenBack();

private:
    QScopedPointer<PicturesFolder> pictures;
};

void tst_Thumbnails::init()
{
    pictures.reset();
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
}

// The list must not be able to tell a handle from the pixmap it stands for: same size, same
// pixels on screen, normal and selected, at the screen's pixel ratio.
void tst_Thumbnails::iconHandleDrawsLikeAPixmapIcon()
{
    ThumbnailList list(PathRole, BrokenRole);
    list.setIconSize(MainWindow::ThumbnailSize);
    list.setFocusPolicy(Qt::NoFocus); // no focus frame on one of the rows compared
    list.resize(300, 300);
    const qreal ratio = list.devicePixelRatioF();
    const QPixmap pixmap = checkerPixmap(QSize(100, 75) * ratio, ratio);

    auto icons = std::make_shared<ThumbnailPixmapCache>(
            [](const QString &, const QSize &, ThumbnailPixmapCache::Source) { return QImage(); });
    const QIcon handle = thumbnailIcon(icons, "/photos/a.jpg", pixmap);
    const QIcon plain(pixmap);
    QVERIFY(!handle.isNull());
    QCOMPARE(handle.availableSizes(), plain.availableSizes());
    for (const QSize &request : {QSize(100, 100), QSize(50, 50), QSize(400, 400)})
        QCOMPARE(handle.actualSize(request), plain.actualSize(request));
    const QPixmap drawn = handle.pixmap(QSize(100, 100), ratio);
    QCOMPARE(drawn.size(), plain.pixmap(QSize(100, 100), ratio).size());
    QCOMPARE(drawn.devicePixelRatio(), plain.pixmap(QSize(100, 100), ratio).devicePixelRatio());
    QVERIFY(!QIcon(handle).isNull()); // a copy is a row with a thumbnail too

    for (const QIcon &icon : {plain, handle}) {
        auto *item = new QListWidgetItem("photo", &list);
        item->setData(PathRole, "/photos/a.jpg");
        item->setData(Qt::DecorationRole, icon);
    }
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const auto rowImage = [&list](int row) {
        const QRect rect = list.visualItemRect(list.item(row));
        const QImage shot = list.viewport()->grab(rect).toImage();
        return shot.convertToFormat(QImage::Format_RGB32);
    };
    QCOMPARE(rowImage(1), rowImage(0));
    // The checkerboard reached the screen untouched: a device pixel of each colour side by side.
    const QImage row = rowImage(1);
    const QRect square = list.visualItemRect(list.item(1));
    const int y = int(square.height() / 2 * ratio);
    bool sharp = false;
    for (int x = 0; x + 1 < row.width() && !sharp; ++x)
        sharp = near(row.pixel(x, y), QColor(250, 20, 20), 8)
                && near(row.pixel(x + 1, y), QColor(10, 10, 240), 8);
    QVERIFY(sharp);

    list.setSelectionMode(QAbstractItemView::MultiSelection);
    list.item(0)->setSelected(true);
    list.item(1)->setSelected(true);
    QCOMPARE(rowImage(1), rowImage(0));
    QVERIFY(rowImage(1) != row); // selected rows tint their thumbnail, whichever kind of icon
}

void tst_Thumbnails::iconPixelsKeepTheirBudget()
{
    const qsizetype budget = 1024 * 1024;
    const QSize size(200, 150);
    Asked asked;
    auto icons = std::make_shared<ThumbnailPixmapCache>(
            [&asked, size](const QString &path, const QSize &box, ThumbnailPixmapCache::Source) {
                asked.add(path);
                if (path.endsWith("gone.jpg") || box != size)
                    return QImage();
                return filled(size, QColor(path.section('/', -1).section('.', 0, 0).toInt(), 0, 0));
            },
            budget);
    QSignalSpy fetched(icons.get(), &ThumbnailPixmapCache::fetched);

    QList<QIcon> rows;
    for (int i = 0; i < 1000; ++i) {
        QPixmap pixmap = QPixmap::fromImage(filled(size, QColor(i % 256, 0, 0)));
        pixmap.setDevicePixelRatio(2);
        rows << thumbnailIcon(icons, QString("/photos/%1.jpg").arg(i % 256), pixmap);
        QVERIFY(icons->bytesHeld() <= budget);
    }
    QVERIFY(icons->bytesHeld() >= budget / 2); // the budget is used, not left empty
    QCOMPARE(asked.take().size(), 0);
    for (const QIcon &icon : std::as_const(rows))
        QVERIFY(!icon.isNull()); // evicted or not, each row still has its thumbnail

    // The first row was pushed out long ago: painting it shows nothing and asks a worker for it,
    // once however often it is painted meanwhile; then memory serves it.
    QVERIFY(rows.first().pixmap(QSize(100, 100), 2.0).isNull());
    QVERIFY(rows.first().pixmap(QSize(100, 100), 2.0).isNull());
    QVERIFY(fetched.wait(5000));
    QCOMPARE(fetched.at(0).at(0).toString(), QString("/photos/0.jpg"));
    QCOMPARE(asked.take(), QStringList {"/photos/0.jpg"});
    QCOMPARE(rows.first().pixmap(QSize(100, 100), 2.0).toImage().pixel(10, 10), qRgb(0, 0, 0));
    QVERIFY(rows.at(7).pixmap(QSize(100, 100), 2.0).isNull());
    QVERIFY(fetched.wait(5000));
    const QImage again = rows.at(7).pixmap(QSize(100, 100), 2.0).toImage();
    QCOMPARE(again.size(), size);
    QCOMPARE(again.pixel(5, 5), qRgb(7, 0, 0));
    QCOMPARE(rows.first().pixmap(QSize(100, 100), 2.0).size(), size);
    QCOMPARE(asked.take().size(), 2);
    QCOMPARE(icons->fetchCount(), 2);
    QVERIFY(icons->bytesHeld() <= budget);

    // A thumbnail that cannot be fetched again paints nothing, and is not asked for on each paint.
    QPixmap pixmap = QPixmap::fromImage(filled(size, Qt::green));
    const QIcon gone = thumbnailIcon(icons, "/photos/gone.jpg", pixmap);
    for (int i = 0; i < 10; ++i)
        thumbnailIcon(icons, QString("/photos/%1.jpg").arg(100 + i), pixmap);
    QVERIFY(gone.pixmap(QSize(200, 150)).isNull());
    QTRY_COMPARE(asked.take().count("/photos/gone.jpg"), 1);
    QTRY_COMPARE(icons->fetchCount(), 3);
    QVERIFY(gone.pixmap(QSize(200, 150)).isNull());
    QCOMPARE(icons->queuedCount(), 0);
    QCOMPARE(icons->fetchCount(), 3);
    QVERIFY(!gone.isNull());
}

// What a row's handle asks for when its pixels have left memory: never a decode of the photo.
void tst_Thumbnails::cacheHitFitsToTheEntrysPhotoSize_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QSize>("expected");
    // The photo is 400 x 300 (fitted: 100 x 75); an entry that says 400 x 299 (100 x 74) shows
    // whose word the fit took.
    QTest::newRow("entry gives the size") << "400"
                                          << "299" << QSize(100, 74);
    QTest::newRow("no size in the entry") << QString() << QString() << QSize(100, 75);
    QTest::newRow("unrotated size of a sideways photo") << "299"
                                                        << "400" << QSize(100, 75);
    QTest::newRow("junk") << "4x0"
                          << "299" << QSize(100, 75);
    QTest::newRow("zero") << "0"
                          << "0" << QSize(100, 75);
    QTest::newRow("beyond any photo") << "4000000"
                                      << "2990000" << QSize(100, 75);
}

void tst_Thumbnails::cacheHitFitsToTheEntrysPhotoSize()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QSize, expected);
    const QString photo = pictures->filePath("photo.jpg");
    QVERIFY(writeJpeg(photo, QSize(400, 300)));
    ThumbnailCache cache(pictures->cacheHome() + "/thumbnails");
    QImage entry = filled(QSize(128, 96), Qt::red);
    if (!width.isNull()) {
        entry.setText("Thumb::Image::Width", width);
        entry.setText("Thumb::Image::Height", height);
    }
    QVERIFY(onWorker([&] { return cache.store(thumbnailKeys(photo), entry, 100); }));
    ThumbnailSource source(cache);
    const QSize box(100, 100);
    const Thumbnail hit = onWorker([&] { return source.thumbnail(photo, box); });
    QCOMPARE(hit.origin, Thumbnail::Origin::CacheHit);
    QCOMPARE(hit.image.size(), expected);
    QCOMPARE(onWorker([&] { return source.cached(photo, box); }).size(), expected);
}

void tst_Thumbnails::decodedThumbnailTellsTheCacheItsPhotoSize()
{
    // Sideways: the entry gives the size as shown, so a reader fits it without the photo's head.
    const QString photo = pictures->filePath("sideways.jpg");
    QVERIFY(writeFile(photo, withOrientation(jpegOf(filled(QSize(640, 480), Qt::blue)), 6)));
    ThumbnailSource source;
    QCOMPARE(onWorker([&] { return source.thumbnail(photo, QSize(100, 100)); }).origin,
             Thumbnail::Origin::Stored);
    const QImage entry = onWorker([&] { return source.cache().find(thumbnailKeys(photo), 100); });
    QCOMPARE(entry.text("Thumb::Image::Width"), QString("480"));
    QCOMPARE(entry.text("Thumb::Image::Height"), QString("640"));
}

void tst_Thumbnails::sourceFetchesAgainWithoutDecoding()
{
    const QString cached = pictures->filePath("cached.jpg");
    const QString embedded = pictures->filePath("embedded.jpg");
    const QString inside = pictures->cacheHome() + "/thumbnails/normal/inside.jpg";
    QVERIFY(writeFile(cached, jpegOf(filled(QSize(800, 600), Qt::red))));
    QVERIFY(writeFile(embedded,
                      withExifThumbnail(jpegOf(filled(QSize(800, 600), Qt::green)),
                                        jpegOf(filled(QSize(160, 120), Qt::blue)), 1)));
    QVERIFY(QDir().mkpath(QFileInfo(inside).path()));
    QVERIFY(writeFile(inside, jpegOf(filled(QSize(800, 600), Qt::red))));

    ThumbnailSource source;
    const QSize box(100, 100);
    const auto thumbnail = [&source, box](const QString &path) {
        return onWorker([&] { return source.thumbnail(path, box); });
    };
    const Thumbnail first = thumbnail(cached);
    QCOMPARE(first.origin, Thumbnail::Origin::Stored);
    QCOMPARE(thumbnail(embedded).origin, Thumbnail::Origin::Embedded);
    // Inside the cache: decoded for the row but not kept, so nothing can give it again.
    QCOMPARE(thumbnail(inside).origin, Thumbnail::Origin::Unstored);
    QVERIFY(!thumbnail(inside).canFetchAgain());

    // Every photo's bytes turn to junk, sizes and times kept: only what is cheap can answer.
    for (const QString &path : {cached, embedded, inside}) {
        const QDateTime modified = QFileInfo(path).lastModified();
        QByteArray bytes;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            bytes = f.readAll();
        }
        // The embedded photo keeps its headers, up to its (one, last) scan: the EXIF thumbnail
        // and the frame size are there; its image data becomes junk.
        const qsizetype keep = path == embedded ? bytes.lastIndexOf("\xff\xda") : 0;
        QVERIFY(keep >= 0);
        bytes.replace(keep, bytes.size() - keep, QByteArray(bytes.size() - keep, '\x55'));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(bytes), bytes.size());
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const auto fetchAgain = [&source, box](const QString &path) {
        return onWorker([&] { return source.fetchAgain(path, box); });
    };
    const QImage again = fetchAgain(cached);
    QCOMPARE(again.size(), first.image.size());
    QVERIFY(near(again.pixel(50, 37), Qt::red));
    const QImage exif = fetchAgain(embedded);
    QCOMPARE(exif.size(), QSize(100, 75));
    QVERIFY(near(exif.pixel(50, 37), Qt::blue));
    QVERIFY(fetchAgain(inside).isNull());
    // The cache alone: the EXIF thumbnail is not its to give.
    QVERIFY(onWorker([&] { return source.cached(cached, box); }).size() == first.image.size());
    QVERIFY(onWorker([&] { return source.cached(embedded, box); }).isNull());
}

void tst_Thumbnails::loaderMakesDevicePixels_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("1") << 1.0 << QSize(100, 75);
    QTest::newRow("1.5") << 1.5 << QSize(150, 112);
    QTest::newRow("2") << 2.0 << QSize(200, 150);
    QTest::newRow("3") << 3.0 << QSize(300, 225);
}

void tst_Thumbnails::loaderMakesDevicePixels()
{
    QFETCH(qreal, ratio);
    QFETCH(QSize, expected);
    const QString path = pictures->filePath("photo.jpg");
    QVERIFY(writeFile(path, photoLikeJpeg(QSize(1600, 1200), false)));

    ImageLoader loader({}, nullptr);
    loader.setDevicePixelRatio(ratio);
    QSignalSpy spy(&loader, &ImageLoader::iconLoaded);
    loader.loadIcon(path, MainWindow::ThumbnailSize);
    QVERIFY(spy.wait(5000));
    const QPixmap pixmap = spy.at(0).at(1).value<QPixmap>();
    QCOMPARE(pixmap.size(), expected);
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(100, 75));

    // What the row keeps gives the same pixels again.
    const QIcon icon = listIcon(loader, path, pixmap);
    QCOMPARE(icon.availableSizes(), QList<QSize> {expected});
    QImage again = icon.pixmap(expected).toImage();
    again.setDevicePixelRatio(ratio);
    QCOMPARE(again, pixmap.toImage());
}

// The work of a request (here: a decode and its cache entry) is done before its delivery is due.
void tst_Thumbnails::workStartsWhenTheRequestIsMade()
{
    const QString path = pictures->filePath("photo.jpg");
    QVERIFY(writeJpeg(path, QSize(64, 48)));
    const QString folder = pictures->cacheHome() + "/thumbnails";

    ImageLoader loader({}, nullptr);
    QSignalSpy spy(&loader, &ImageLoader::iconLoaded);
    loader.loadIcon(path, MainWindow::ThumbnailSize);
    QTRY_VERIFY_WITH_TIMEOUT(filesUnder(folder).size() == 1 || !spy.isEmpty(), 5000);
    QVERIFY2(spy.isEmpty(), "the entry was written only when the result was delivered");
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(1).value<QPixmap>().deviceIndependentSize().toSize(), QSize(100, 75));
}

// The check the whole suite runs under stops a cache read on the GUI thread. Run in a child
// process of this test, which is expected to die of it.
void tst_Thumbnails::pixelWorkOnTheGuiThreadIsStopped()
{
    const QString path = pictures->filePath("photo.jpg");
    if (qEnvironmentVariableIsSet("SNAPDECK_TRY_GUI_THREAD_READ")) {
        ImageLoader loader({}, nullptr);
        ThumbnailCache().find(thumbnailKeys(path), 128);
        QFAIL("the cache was read on the GUI thread");
    }
    QVERIFY(writeJpeg(path, QSize(64, 48)));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SNAPDECK_TRY_GUI_THREAD_READ", "1");
    env.insert("SNAPDECK_CHECK_THREADS", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"pixelWorkOnTheGuiThreadIsStopped"});
    // qemu-user, which runs the arm64 package's tests on other machines, refuses the clone()
    // that QProcess makes a child with (EINVAL).
    if (!child.waitForStarted(60000) && child.error() == QProcess::FailedToStart)
        QSKIP(qPrintable("this system starts no child process: " + child.errorString()));
    QVERIFY(child.waitForFinished(60000));
    const QByteArray errors = child.readAllStandardError() + child.readAllStandardOutput();
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(errors.contains("thumbnail cache read on the GUI thread"), errors.constData());
}

void tst_Thumbnails::laterStartShowsCachedThumbnailsAtOnce()
{
    // Six photos, each with an entry in the cache in a colour of its own, unlike the photo's: only
    // the cache can show it. Rows 2 and 4 have entries that no longer stand for their photo.
    const QList<QColor> colours {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
    QStringList paths;
    for (int i = 0; i < colours.size(); ++i) {
        paths << pictures->filePath(QString("%1.jpg").arg(i));
        QVERIFY(writeFile(paths.last(), jpegOf(filled(QSize(640, 480), Qt::gray))));
    }
    const qreal ratio = qApp->devicePixelRatio();
    const int devicePixels = qCeil(100 * ratio - 0.01);
    const ThumbnailCache cache(pictures->cacheHome() + "/thumbnails");
    const QSize entrySize = QSize(640, 480).scaled(QSize(128, 128) * (devicePixels > 128 ? 2 : 1),
                                                   Qt::KeepAspectRatio);
    for (int i = 0; i < paths.size(); ++i) {
        ThumbnailKeys keys = thumbnailKeys(paths.at(i));
        const QString entry = cache.entryPath(keys, devicePixels);
        if (i == 2)
            keys.uri = QUrl::fromLocalFile(paths.at(0)).toString(); // another photo's
        if (i == 4)
            keys.mtime -= 100; // the photo changed since
        QVERIFY(QDir().mkpath(QFileInfo(entry).path()));
        QVERIFY(writeFile(entry, encodeCachedThumbnail(filled(entrySize, colours.at(i)), keys)));
    }

    MainWindow window;
    window.resize(400, 800);
    QListWidget *list = listOf(window);
    const int rowHeight = list->sizeHintForRow(0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Shown from the cache while the sequence has not reached the rows, and held by them.
    for (int row : {1, 3, 5}) {
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(squareColour(list, row), colours.at(row)), 5000);
        QVERIFY(!iconOf(list->item(row)).isNull());
    }
    // Entries for another photo or an older version are not shown: the rows in view get the
    // photo's own thumbnail, made ahead of the sequence, and never the entry's colour.
    for (int row : {2, 4}) {
        QVERIFY(!sameColour(squareColour(list, row), colours.at(row)));
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(squareColour(list, row), Qt::gray), 5000);
    }

    // The sequence then attaches the same picture (row 1), and its own decode for row 2; the rows
    // kept their height all along.
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(2)).isNull(), 5000);
    QVERIFY(sameColour(QColor(thumbnailOf(list, 1).pixel(devicePixels / 2, devicePixels / 3)),
                       colours.at(1)));
    QVERIFY(sameColour(squareColour(list, 1), colours.at(1)));
    QVERIFY(sameColour(squareColour(list, 2), Qt::gray));
    QCOMPARE(list->sizeHintForRow(0), rowHeight);
    QCOMPARE(list->visualItemRect(list->item(1)).height(), rowHeight);
}

// Far down a long list, rows the sequence will reach in minutes show their cached thumbnails.
void tst_Thumbnails::jumpShowsCachedThumbnailsAtOnce()
{
    constexpr int Rows = 200;
    const QByteArray jpeg = jpegOf(filled(QSize(64, 48), Qt::gray));
    QStringList paths;
    for (int i = 0; i < Rows; ++i) {
        paths << pictures->filePath(QString("%1.jpg").arg(i, 3, 10, QChar('0')));
        QVERIFY(writeFile(paths.last(), jpeg));
    }
    const int devicePixels = qCeil(100 * qApp->devicePixelRatio() - 0.01);
    ThumbnailCache cache(pictures->cacheHome() + "/thumbnails");
    const bool stored = onWorker([&] {
        bool all = true;
        for (int i = 0; i < Rows; ++i)
            all = cache.store(thumbnailKeys(paths.at(i)),
                              filled(QSize(128, 96), QColor(i, 255 - i, 60)), devicePixels)
                    && all;
        return all;
    });
    QVERIFY(stored);

    MainWindow window;
    window.resize(400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    for (int row : {Rows - 1, Rows / 2}) {
        list->scrollToItem(list->item(row));
        QTRY_VERIFY_WITH_TIMEOUT(sameColour(squareColour(list, row), QColor(row, 255 - row, 60)),
                                 5000);
        QVERIFY(!iconOf(list->item(row)).isNull());
    }
}

// Each frame of a fling paints rows whose thumbnails' pixels left memory; a slow worker must not
// leave a request behind for every one of them, only for those still in view.
void tst_Thumbnails::flingKeepsTheFetchQueueBounded()
{
    constexpr int Rows = 3000;
    QSemaphore release;
    Asked asked;
    auto pixmaps = std::make_shared<ThumbnailPixmapCache>(
            [&release, &asked](const QString &path, const QSize &box,
                               ThumbnailPixmapCache::Source source) {
                release.acquire();
                asked.add(path);
                return source == ThumbnailPixmapCache::Source::CacheOrEmbedded
                        ? filled(box, Qt::red)
                        : QImage();
            });
    // The worker waits on the semaphore and the cache's end waits on the worker: let it go
    // however the test ends.
    const auto letGo = qScopeGuard([&release] { release.release(Rows); });
    ThumbnailList list(PathRole, BrokenRole);
    list.setThumbnails(pixmaps, MainWindow::ThumbnailSize);
    list.resize(300, 600);
    QStringList names;
    for (int i = 0; i < Rows; ++i)
        names << QString("%1.jpg").arg(i);
    list.addItems(names);
    const QPixmap shown = QPixmap::fromImage(filled(QSize(100, 75), Qt::red));
    for (int i = 0; i < Rows; ++i) {
        const QString path = "/photos/" + names.at(i);
        list.item(i)->setData(PathRole, path);
        list.item(i)->setData(Qt::DecorationRole, thumbnailIcon(pixmaps, path, shown));
        // Its pixels went: painting the row asks for them again.
        pixmaps->remove(path);
    }
    list.setIconSize(MainWindow::ThumbnailSize);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const int visible = list.viewport()->height() / list.sizeHintForRow(0) + 2;

    QScrollBar *bar = list.verticalScrollBar();
    int most = 0;
    for (int y = 0; y < bar->maximum(); y += 150) {
        bar->setValue(y);
        list.viewport()->repaint();
        most = qMax(most, pixmaps->queuedCount());
    }
    QVERIFY2(most <= visible, qPrintable(QString("%1 requests queued").arg(most)));

    // Once let go, the worker serves the rows in view at the end, not the ones flung past.
    const int lastRow = list.indexAt(QPoint(0, list.viewport()->height() - 1)).row();
    release.release(Rows);
    QTRY_VERIFY_WITH_TIMEOUT(asked.take().contains(list.item(lastRow)->data(PathRole).toString()),
                             5000);
    QTRY_COMPARE(pixmaps->queuedCount(), 0);
    QVERIFY(asked.take().size() <= 2 * visible);
    QTRY_VERIFY(sameColour(squareColour(&list, lastRow), Qt::red));
}

// The folder watcher rewrites a photo in place and its thumbnail is forgotten while a read of the
// old entry is already running: what that read brings back is the old photo and must not land.
void tst_Thumbnails::readRunningWhenForgottenIsDropped()
{
    const QString rewritten = "/photos/rewritten.jpg";
    const QString other = "/photos/other.jpg";
    QSemaphore started;
    QSemaphore release;
    QAtomicInt version = 1;
    auto pixmaps = std::make_shared<ThumbnailPixmapCache>([&](const QString &path, const QSize &box,
                                                              ThumbnailPixmapCache::Source) {
        // What the entry holds as the read begins.
        const QColor colour = path == rewritten && version.loadAcquire() == 1 ? QColor(Qt::red)
                                                                              : QColor(Qt::green);
        started.release();
        release.acquire();
        return filled(box, colour);
    });
    const auto letGo = qScopeGuard([&release] { release.release(8); });
    QSignalSpy fetched(pixmaps.get(), &ThumbnailPixmapCache::fetched);
    const QSize box(100, 75);

    // The old photo's read is running (the one worker holds it); another photo waits behind it.
    QVERIFY(pixmaps->preview(rewritten, box, 1).isNull());
    QVERIFY(started.tryAcquire(1, 5000));
    QVERIFY(pixmaps->preview(other, box, 1).isNull());
    version.storeRelease(2);
    pixmaps->remove(rewritten);

    // The stale read ends; once its end is handled the worker takes the next request.
    release.release();
    QTRY_VERIFY(started.available() > 0);
    started.acquire();
    QVERIFY(pixmaps->held(rewritten, box).isNull());
    QVERIFY(!pixmaps->holds(rewritten));
    QVERIFY(!pixmaps->isNotCached(rewritten));
    QCOMPARE(fetched.size(), 0);

    // Painted again, the row asks anew and gets the photo as it is now.
    QVERIFY(pixmaps->preview(rewritten, box, 1).isNull());
    QVERIFY(pixmaps->isFetching(rewritten));
    release.release(2);
    QTRY_COMPARE(fetched.size(), 2);
    const QPixmap now = pixmaps->held(rewritten, box);
    QVERIFY(!now.isNull());
    QCOMPARE(now.toImage().pixelColor(10, 10), QColor(Qt::green));
}

void tst_Thumbnails::staleTemporariesAreRemovedOnTheNextWrite()
{
    const QString photo = pictures->filePath("photo.jpg");
    QVERIFY(writeJpeg(photo, QSize(64, 48)));
    const QString folder = pictures->cacheHome() + "/thumbnails/normal";
    QVERIFY(QDir().mkpath(folder));
    const QString hash(32, QChar('a'));
    const auto age = [&folder](const QString &name, int seconds) {
        const QByteArray path = QFile::encodeName(folder + "/" + name);
        const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    const QString stale = "." + hash + ".png.3f2a9c01.tmp";
    const QString fresh = "." + QString(32, QChar('b')) + ".png.77.tmp";
    const QString foreign = ".other.png.3f2a9c01.tmp";
    const QString folderNamed = "." + QString(32, QChar('c')) + ".png.1.tmp";
    const QString linkNamed = "." + QString(32, QChar('d')) + ".png.2.tmp";
    const QString target = pictures->filePath("target.txt");
    QVERIFY(writeFile(target, "kept"));
    for (const QString &name : {stale, fresh, foreign})
        QVERIFY(writeFile(folder + "/" + name, QByteArray()));
    QVERIFY(QDir(folder).mkdir(folderNamed));
    QVERIFY(QFile::link(target, folder + "/" + linkNamed));
    for (const QString &name : {stale, foreign, folderNamed, linkNamed})
        QVERIFY(age(name, 10 * 60));
    QVERIFY(age(fresh, 60));

    ThumbnailCache cache(pictures->cacheHome() + "/thumbnails");
    QVERIFY(onWorker([&] {
        return cache.store(thumbnailKeys(photo), filled(QSize(64, 48), Qt::red), 100);
    }));
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot);
    QVERIFY2(!left.contains(stale), qPrintable(left.join(' ')));
    for (const QString &name : {fresh, foreign, folderNamed, linkNamed})
        QVERIFY2(left.contains(name), qPrintable(name));
    QCOMPARE(QFile(target).size(), 4);
    QCOMPARE(left.filter(QRegularExpression("^[0-9a-f]{32}\\.png$")).size(), 1);
}

void tst_Thumbnails::thumbnailsAreSharpAtTheWindowsRatio()
{
    QVERIFY(writeJpeg(pictures->filePath("wide.jpg"), QSize(1600, 1200)));
    QVERIFY(writeJpeg(pictures->filePath("tall.jpg"), QSize(1200, 1600)));

    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);
    const qreal ratio = window.devicePixelRatioF();
    // Both rows are in view and made at once, in whichever order their work ends.
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(0)).isNull() && !iconOf(list->item(1)).isNull(),
                             5000);
    QCOMPARE(list->iconSize(), MainWindow::ThumbnailSize);
    QCOMPARE(iconOf(list->item(0)).availableSizes(),
             QList<QSize> {QSize(qRound(75 * ratio), qRound(100 * ratio))});
    QCOMPARE(iconOf(list->item(1)).availableSizes(),
             QList<QSize> {QSize(qRound(100 * ratio), qRound(75 * ratio))});
    QCOMPARE(thumbnailOf(list, 1).size(), QSize(qRound(100 * ratio), qRound(75 * ratio)));
}

void tst_Thumbnails::brokenMarkForUndecodableRow()
{
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(64, 48)));
    QVERIFY(writeFile(pictures->filePath("b.jpg"), QByteArray(4096, 'x')));
    QVERIFY(writeJpeg(pictures->filePath("c.jpg"), QSize(64, 48)));
    QVERIFY(writeJpeg(pictures->filePath("d.jpg"), QSize(64, 48)));

    MainWindow window;
    window.resize(400, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    const auto inkInSquare = [list](int row) {
        const QRect rect = list->visualItemRect(list->item(row));
        const QRect square(rect.topLeft(), QSize(rect.height(), rect.height()));
        const QImage shot = list->viewport()->grab(square).toImage();
        const QRgb background = list->palette().base().color().rgb();
        int ink = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                ink += qGray(shot.pixel(x, y)) < qGray(background) - 40;
        }
        return ink;
    };
    // Before its decode says so (on a loaded machine it may have, by the time the list is in),
    // the row's square is as empty as any waiting row's.
    if (!list->item(1)->data(BrokenRole).toBool())
        QCOMPARE(inkInSquare(1), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(2)).isNull(), 5000);

    // Still a row without a thumbnail to the sequence, but marked (its work may end after the
    // row below's); the rows around it are not.
    QTRY_VERIFY_WITH_TIMEOUT(list->item(1)->data(BrokenRole).toBool(), 5000);
    QVERIFY(iconOf(list->item(1)).isNull());
    QVERIFY(!list->item(0)->data(BrokenRole).toBool());
    QVERIFY(!list->item(3)->data(BrokenRole).toBool());

    // Now the mark is drawn in the thumbnail's square.
    QTRY_VERIFY(inkInSquare(1) > 20);

    // Its fail entry is in the cache, so the next start does not decode it either.
    const QStringList cached = filesUnder(pictures->cacheHome() + "/thumbnails");
    QCOMPARE(cached.filter(QRegularExpression("^fail/snapdeck-[^/]+/[0-9a-f]{32}\\.png$")).size(),
             1);
}

void tst_Thumbnails::failEntryIsHonouredOnTheNextStart()
{
    // Junk first, then a good JPEG padded to the same size and given the same time: only the
    // fail entry the first start wrote can make the second one treat it as broken.
    const QString path = pictures->filePath("photo.jpg");
    const QByteArray good = jpegOf(filled(QSize(64, 48), Qt::red));
    QVERIFY(writeFile(path, QByteArray(good.size() + 100, 'x')));
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        MainWindow window;
        ImageLoader *loader = window.findChild<ImageLoader *>();
        QSignalSpy results(loader, &ImageLoader::iconLoaded);
        QVERIFY(results.wait(5000));
        QVERIFY(results.at(0).at(1).value<QPixmap>().isNull());
    }
    QVERIFY(writeFile(path, good + QByteArray(100, '\0')));
    QFile photo(path);
    QVERIFY(photo.open(QIODevice::ReadWrite));
    QVERIFY(photo.setFileTime(modified, QFileDevice::FileModificationTime));
    photo.close();
    QVERIFY(!ImageLoader::loadScaled(path, QSize(100, 100)).isNull());

    MainWindow window;
    ImageLoader *loader = window.findChild<ImageLoader *>();
    QSignalSpy results(loader, &ImageLoader::iconLoaded);
    QVERIFY(results.wait(5000));
    QVERIFY(results.at(0).at(1).value<QPixmap>().isNull());
    QTRY_VERIFY(listOf(window)->item(0)->data(BrokenRole).toBool());
    QVERIFY(iconOf(listOf(window)->item(0)).isNull());

    // Changed again (another time): the entry no longer stands for it, and it gets a thumbnail.
    QVERIFY(photo.open(QIODevice::ReadWrite));
    QVERIFY(photo.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime));
    photo.close();
    MainWindow later;
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(listOf(later)->item(0)).isNull(), 5000);
}

void tst_Thumbnails::thumbnailIsReadBackOnTheNextStartWithoutADecode()
{
    const QString path = pictures->filePath("photo.jpg");
    QVERIFY(writeFile(path, jpegOf(filled(QSize(800, 600), QColor(200, 120, 30)))));
    {
        MainWindow window;
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!iconOf(listOf(window)->item(0)).isNull(), 5000);
    }
    const qreal ratio = qApp->devicePixelRatio();
    const QString folder = pictures->cacheHome() + "/thumbnails";
    const QStringList written = filesUnder(folder);
    QCOMPARE(written.size(), 1);
    QVERIFY2(written.first().startsWith(flavourFolder(ratio) + "/"), qPrintable(written.first()));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions mode = QFile::permissions(folder + "/" + written.first());
    QCOMPARE(mode & others, QFile::Permissions());
    QVERIFY(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner));

    // The photo's bytes turn to junk while its size and time stay: only the cache can show it now.
    QFile photo(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    const qint64 size = QFileInfo(path).size();
    QVERIFY(photo.open(QIODevice::ReadWrite));
    QCOMPARE(photo.write(QByteArray(size, '\x55')), size);
    QVERIFY(photo.flush()); // written out before the time is set, or the write would move it
    QVERIFY(photo.setFileTime(modified, QFileDevice::FileModificationTime));
    photo.close();
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QVERIFY(ImageLoader::loadScaled(path, QSize(100, 100)).isNull());

    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(0)).isNull(), 5000);
    const QImage thumbnail = thumbnailOf(list, 0);
    QCOMPARE(thumbnail.size(), QSize(qRound(100 * ratio), qRound(75 * ratio)));
    QVERIFY(near(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2),
                 QColor(200, 120, 30)));
    QCOMPARE(filesUnder(folder), written);
}

void tst_Thumbnails::changedPhotoGetsANewThumbnail()
{
    const QString path = pictures->filePath("photo.jpg");
    QVERIFY(writeFile(path, jpegOf(filled(QSize(800, 600), Qt::red))));
    const QDateTime first = QFileInfo(path).lastModified();
    {
        MainWindow window;
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!iconOf(listOf(window)->item(0)).isNull(), 5000);
    }
    // Rewritten later, as an editor would; the same size, so only the time tells them apart.
    QVERIFY(writeFile(path, jpegOf(filled(QSize(800, 600), Qt::blue))));
    QFile photo(path);
    QVERIFY(photo.open(QIODevice::ReadWrite));
    QVERIFY(photo.setFileTime(first.addSecs(5), QFileDevice::FileModificationTime));
    photo.close();

    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(0)).isNull(), 5000);
    const QImage thumbnail = thumbnailOf(list, 0);
    QVERIFY(near(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2), Qt::blue));

    // The next start shows the new one from the cache.
    window.close();
    MainWindow later;
    later.show();
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(listOf(later)->item(0)).isNull(), 5000);
    const QImage again = thumbnailOf(listOf(later), 0);
    QVERIFY(near(again.pixel(again.width() / 2, again.height() / 2), Qt::blue));
}

void tst_Thumbnails::brokenCacheStillGivesThumbnails_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("writable");
    // A file where the cache's folder should be: nothing can be written, whoever runs this.
    QTest::newRow("cache folder is a file") << "file" << false;
    // The flavour folder is a link planted to lead writes elsewhere: not followed.
    QTest::newRow("flavour folder is a link") << "link" << false;
    // The photo's entry holds junk: ignored, and replaced by a good one.
    QTest::newRow("entry is junk") << "junk" << true;
}

void tst_Thumbnails::brokenCacheStillGivesThumbnails()
{
    QFETCH(QString, damage);
    QFETCH(bool, writable);
    const QString a = pictures->filePath("a.jpg");
    QVERIFY(writeJpeg(a, QSize(640, 480)));
    QVERIFY(writeJpeg(pictures->filePath("b.jpg"), QSize(480, 640)));
    const QString root = pictures->cacheHome() + "/thumbnails";
    const qreal ratio = qApp->devicePixelRatio();
    QTemporaryDir elsewhere;
    if (damage == "file") {
        QVERIFY(writeFile(root, "not a folder"));
    } else if (damage == "link") {
        QVERIFY(QDir().mkpath(root));
        QVERIFY(QFile::link(elsewhere.path(), root + "/" + flavourFolder(ratio)));
    } else {
        const ThumbnailCache cache(root);
        const QString entry = cache.entryPath(thumbnailKeys(a), qCeil(100 * ratio - 0.01));
        QVERIFY(QDir().mkpath(QFileInfo(entry).path()));
        QVERIFY(writeFile(entry, QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(500, 'j')));
    }

    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(0)).isNull() && !iconOf(list->item(1)).isNull(),
                             6000);
    QCOMPARE(thumbnailOf(list, 0).size(), QSize(qRound(100 * ratio), qRound(75 * ratio)));
    QCOMPARE(thumbnailOf(list, 1).size(), QSize(qRound(75 * ratio), qRound(100 * ratio)));
    const ImageLoader *loader = window.findChild<ImageLoader *>();
    if (writable) {
        // Written to the cache, so the rows hold handles and the pixels live in the icon cache.
        QVERIFY(loader->pixmapCache()->bytesHeld() > 0);
        QCOMPARE(filesUnder(root + "/" + flavourFolder(ratio)).size(), 2);
    } else {
        // Nothing could fetch them again, so the rows keep their own pixels rather than handles.
        QCOMPARE(loader->pixmapCache()->bytesHeld(), 0);
    }
    QCOMPARE(filesUnder(elsewhere.path()), QStringList());
}

void tst_Thumbnails::sidewaysPhotoUsesItsEmbeddedThumbnailUpright()
{
    // The photo is plain green; its embedded 160 x 120 thumbnail is red on top, blue below, both
    // as stored, and orientation 6 turns them a quarter clockwise to be shown.
    const QByteArray photo = withExifThumbnail(jpegOf(filled(QSize(640, 480), Qt::green)),
                                               jpegOf(markedImage(QSize(160, 120)), 95), 6);
    QVERIFY(writeFile(pictures->filePath("sideways.jpg"), photo));

    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(0)).isNull(), 5000);
    const qreal ratio = window.devicePixelRatioF();
    const QImage thumbnail = thumbnailOf(list, 0);
    QCOMPARE(thumbnail.size(), QSize(qRound(75 * ratio), qRound(100 * ratio)));
    const int middle = thumbnail.height() / 2;
    const QStringList cached = filesUnder(pictures->cacheHome() + "/thumbnails");
    if (75 * ratio <= 120) {
        // Enough pixels in the embedded one: used, upright (the stored top is now on the right),
        // and not written to the cache, which could give it no faster.
        QVERIFY(near(thumbnail.pixel(thumbnail.width() - 3, middle), Qt::red, 60));
        QVERIFY(near(thumbnail.pixel(2, middle), Qt::blue, 60));
        QCOMPARE(cached, QStringList());
    } else {
        // Too few for this screen: the photo itself is decoded, and that goes into the cache.
        QVERIFY(near(thumbnail.pixel(thumbnail.width() / 2, middle), Qt::green, 60));
        QCOMPARE(cached.size(), 1);
    }
}

void tst_Thumbnails::photosInsideTheCacheAreNotWrittenBack()
{
    // The cache lies inside the Pictures folder, a JPEG kept in it; discovery never enters the
    // cache, so it is not listed.
    qputenv("XDG_CACHE_HOME", pictures->path().toUtf8());
    QVERIFY(QDir(pictures->path()).mkpath("thumbnails/normal"));
    QVERIFY(writeJpeg(pictures->filePath("thumbnails/normal/kept.jpg"), QSize(128, 96)));
    QVERIFY(writeJpeg(pictures->filePath("a.jpg"), QSize(640, 480)));

    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);
    QCOMPARE(rowTexts(list), (QStringList {"a.jpg"}));
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(list->item(0)).isNull(), 6000);

    // a.jpg got its entry; kept.jpg left no thumbnail of a thumbnail.
    const QStringList written = filesUnder(pictures->filePath("thumbnails")).filter(".png");
    QCOMPARE(written.size(), 1);
    QCOMPARE(filesUnder(pictures->filePath("thumbnails")).filter(".jpg"),
             QStringList {"normal/kept.jpg"});
}

QTEST_MAIN(tst_Thumbnails)
#include "tst_thumbnails.moc"
