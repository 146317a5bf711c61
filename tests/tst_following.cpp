// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The browser's list while photos arrive in and leave the folders it shows.

#include "browser/listfollower.h"
#include "browser/mainwindow.h"
#include "imagesource/folderwatcher.h"
#include "testsupport.h"
#include "thumbnails/thumbnailcache.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtMath>

#include <functional>

using namespace TestSupport;

namespace {

QByteArray solidJpeg(const QColor &colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return jpegOf(image);
}

bool isRed(const QIcon &icon)
{
    const QImage image = icon.pixmap(QSize(64, 48)).toImage();
    return !image.isNull() && isReddish(image.pixel(image.width() / 2, image.height() / 2));
}

// Moves a file or folder, as a file manager or a download's last step does.
bool move(const QString &from, const QString &to)
{
    return QFile::rename(from, to) || QDir().rename(from, to);
}

using Change = std::function<bool(const QString &pictures, const QString &elsewhere)>;

} // namespace

Q_DECLARE_METATYPE(Change)

class tst_Following : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listFollowsArrivalsAndDepartures_data();
    void listFollowsArrivalsAndDepartures();
    void photoRewrittenInPlaceGetsANewThumbnail();
    void burstIsTakenInBatches();
    void firstArrivalReplacesThePlaceholderAndLastDepartureBringsItBack();
    void beyondTheWatchLimitTheRestIsSeenOnActivation();
    void deleteRemovesTheCachedThumbnails();
    void photoWindowStepsOverPhotosThatLeft();

private:
    void makeBrowser(const QStringList &names);
    // The rows' paths, relative to the Pictures folder.
    QStringList rows() const;
    bool allThumbnailed() const;

    QScopedPointer<PicturesFolder> pictures;
    QScopedPointer<QTemporaryDir> elsewhere;
    QScopedPointer<MainWindow> window;
    QListWidget *list = nullptr;
};

void tst_Following::init()
{
    pictures.reset();
    pictures.reset(new PicturesFolder);
    elsewhere.reset(new QTemporaryDir);
    QVERIFY(pictures->isValid() && elsewhere->isValid());
}

void tst_Following::cleanup()
{
    window.reset();
    pictures.reset();
    elsewhere.reset();
}

void tst_Following::makeBrowser(const QStringList &names)
{
    for (const QString &name : names) {
        QVERIFY(QDir().mkpath(QFileInfo(pictures->filePath(name)).path()));
        QVERIFY(writeFile(pictures->filePath(name), solidJpeg(Qt::blue)));
    }
    window.reset(new MainWindow);
    window->resize(480, 640);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    list = listOf(*window);
    // Watching starts with a scan of its own; changes before it ends would still be seen, but
    // each test's change should be the only one.
    auto *watcher = window->findChild<ListFollower *>()->folderWatcher();
    QSignalSpy firstScan(watcher, &FolderWatcher::scanFinished);
    QVERIFY(firstScan.wait(5000));
}

QStringList tst_Following::rows() const
{
    QStringList paths;
    for (int row = 0; row < list->count(); ++row) {
        const QString path = list->item(row)->data(PathRole).toString();
        paths << (path.isEmpty() ? list->item(row)->text()
                                 : QDir(pictures->path()).relativeFilePath(path));
    }
    return paths;
}

bool tst_Following::allThumbnailed() const
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->icon().isNull())
            return false;
    }
    return true;
}

void tst_Following::listFollowsArrivalsAndDepartures_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("expected");
    auto redJpeg = [] { return solidJpeg(Qt::red); };

    QTest::newRow("moved in") << Change([=](const QString &p, const QString &e) {
        return writeFile(e + "/c.jpg", redJpeg()) && move(e + "/c.jpg", p + "/c.jpg");
    }) << QStringList {"album/x.jpg", "b.jpg", "c.jpg", "d.jpg"};
    QTest::newRow("written in two steps with a pause") << Change([=](const QString &p,
                                                                     const QString &) {
        const QByteArray jpeg = redJpeg();
        QFile file(p + "/c.jpg");
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg.left(jpeg.size() / 2)) < 0
            || !file.flush())
            return false;
        QTest::qWait(FolderWatcher::SettleDelay + 300); // the writer's pause is the point here
        return file.write(jpeg.mid(jpeg.size() / 2)) > 0;
    }) << QStringList {"album/x.jpg", "b.jpg", "c.jpg", "d.jpg"};
    QTest::newRow("copied through a hidden temporary name") << Change([=](const QString &p,
                                                                          const QString &) {
        return writeFile(p + "/.c.jpg.tmp", redJpeg()) && move(p + "/.c.jpg.tmp", p + "/c.jpg");
    }) << QStringList {"album/x.jpg", "b.jpg", "c.jpg", "d.jpg"};
    QTest::newRow("downloaded as .part, then renamed") << Change([=](const QString &p,
                                                                     const QString &) {
        return writeFile(p + "/c.jpg.part", redJpeg()) && move(p + "/c.jpg.part", p + "/c.jpg");
    }) << QStringList {"album/x.jpg", "b.jpg", "c.jpg", "d.jpg"};
    QTest::newRow("new subfolder with photos") << Change([=](const QString &p, const QString &) {
        return QDir().mkdir(p + "/new") && writeFile(p + "/new/y.jpg", redJpeg())
                && writeFile(p + "/new/z.jpg", redJpeg());
    }) << QStringList {"album/x.jpg", "b.jpg", "d.jpg", "new/y.jpg", "new/z.jpg"};
    QTest::newRow("folder moved in") << Change([=](const QString &p, const QString &e) {
        return QDir().mkdir(e + "/trip") && writeFile(e + "/trip/z.jpg", redJpeg())
                && move(e + "/trip", p + "/trip");
    }) << QStringList {"album/x.jpg", "b.jpg", "d.jpg", "trip/z.jpg"};
    QTest::newRow("removed") << Change([](const QString &p, const QString &) {
        return QFile::remove(p + "/b.jpg");
    }) << QStringList {"album/x.jpg", "d.jpg"};
    QTest::newRow("moved out") << Change([](const QString &p, const QString &e) {
        return move(p + "/b.jpg", e + "/b.jpg");
    }) << QStringList {"album/x.jpg", "d.jpg"};
    QTest::newRow("folder removed") << Change([](const QString &p, const QString &) {
        return QDir(p + "/album").removeRecursively();
    }) << QStringList {"b.jpg", "d.jpg"};
    QTest::newRow("folder moved out") << Change([](const QString &p, const QString &e) {
        return move(p + "/album", e + "/album");
    }) << QStringList {"b.jpg", "d.jpg"};
    QTest::newRow("renamed within") << Change([](const QString &p, const QString &) {
        return move(p + "/b.jpg", p + "/album/b2.jpg");
    }) << QStringList {"album/b2.jpg", "album/x.jpg", "d.jpg"};
}

void tst_Following::listFollowsArrivalsAndDepartures()
{
    QFETCH(Change, change);
    QFETCH(QStringList, expected);
    makeBrowser({"album/x.jpg", "b.jpg", "d.jpg"});
    list->setCurrentRow(list->count() - 1); // d.jpg, there before and after every change

    QVERIFY(change(pictures->path(), elsewhere->path()));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), expected, 3000);
    QCOMPARE(list->currentItem()->text(), QString("d.jpg"));
    // The thumbnail sequence takes the new rows too, and they show the finished photo.
    QTRY_VERIFY_WITH_TIMEOUT(allThumbnailed(), 5000);
    for (int row = 0; row < list->count(); ++row) {
        const QString name = rows().at(row);
        const bool arrived = name.startsWith("new/") || name.startsWith("trip/") || name == "c.jpg";
        QCOMPARE(isRed(list->item(row)->icon()), arrived);
    }
    // Nothing more comes: a further scan finds the same.
    auto *watcher = window->findChild<ListFollower *>()->folderWatcher();
    watcher->recheck();
    QSignalSpy scan(watcher, &FolderWatcher::scanFinished);
    QVERIFY(scan.wait(3000));
    QCOMPARE(rows(), expected);
    // No failure was recorded for a photo that was only half there for a while.
    QVERIFY(QDir(pictures->cacheHome() + "/thumbnails/fail").isEmpty()
            || QDir(pictures->cacheHome() + "/thumbnails/fail")
                       .entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)
                       .isEmpty());
}

void tst_Following::photoRewrittenInPlaceGetsANewThumbnail()
{
    // As the phone's camera saves: the JPEG, then the same file written again with its metadata.
    makeBrowser({"b.jpg"});
    const QString path = pictures->filePath("IMG20260101120000.jpg");
    QVERIFY(writeFile(path, solidJpeg(Qt::blue)));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList {"b.jpg", "IMG20260101120000.jpg"}), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(allThumbnailed(), 5000);
    QVERIFY(!isRed(list->item(1)->icon()));

    QVERIFY(writeFile(path, solidJpeg(Qt::red)));
    QTRY_VERIFY_WITH_TIMEOUT(isRed(list->item(1)->icon()), 5000);
    QCOMPARE(rows(), (QStringList {"b.jpg", "IMG20260101120000.jpg"}));
}

void tst_Following::burstIsTakenInBatches()
{
    makeBrowser({"a.jpg"});
    auto *watcher = window->findChild<ListFollower *>()->folderWatcher();
    QSignalSpy updates(watcher, &FolderWatcher::photosChanged);
    const QByteArray jpeg = solidJpeg(Qt::red);
    QElapsedTimer clock;
    clock.start();
    QStringList expected {"a.jpg"};
    for (int i = 0; i < 300; ++i) {
        const QString name = QString("burst/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
        if (i == 0)
            QVERIFY(QDir(pictures->path()).mkdir("burst"));
        QVERIFY(writeFile(pictures->filePath(name), jpeg));
        expected << name;
        if (i % 50 == 0)
            QCoreApplication::processEvents(); // the list stays in use meanwhile
    }
    QTRY_COMPARE_WITH_TIMEOUT(rows(), expected, 10000);
    const double seconds = clock.elapsed() / 1000.0;
    // A few updates a second at most, however many files came.
    QVERIFY2(updates.count() <= int(seconds * 1000 / FolderWatcher::BatchDelay) + 2,
             qPrintable(QString("%1 updates in %2 s").arg(updates.count()).arg(seconds)));
}

void tst_Following::firstArrivalReplacesThePlaceholderAndLastDepartureBringsItBack()
{
    makeBrowser({});
    QCOMPARE(rows(), QStringList {"No images found!"});
    QVERIFY(writeFile(pictures->filePath("first.jpg"), solidJpeg(Qt::red)));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList {"first.jpg"}, 3000);
    // The sequence never started on an empty list; it starts now, and the row can be opened.
    QTRY_VERIFY_WITH_TIMEOUT(allThumbnailed(), 5000);
    list->setCurrentRow(0);
    QVERIFY(QMetaObject::invokeMethod(window.data(), "openCurrentItem"));
    QTRY_COMPARE(imageWindows(*window).size(), 1);
    imageWindows(*window).first()->close();

    QVERIFY(QFile::remove(pictures->filePath("first.jpg")));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList {"No images found!"}, 3000);
}

void tst_Following::beyondTheWatchLimitTheRestIsSeenOnActivation()
{
    for (const QString name : {"a/x.jpg", "b/y.jpg", "top.jpg"}) {
        QVERIFY(QDir().mkpath(QFileInfo(pictures->filePath(name)).path()));
        QVERIFY(writeFile(pictures->filePath(name), solidJpeg(Qt::blue)));
    }
    window.reset(new MainWindow);
    auto *watcher = window->findChild<ListFollower *>()->folderWatcher();
    // Room for the root's watch (and the empty camera folder's) only, as when the kernel's
    // watches are all used by other programs; set before the first scan runs.
    watcher->setMaxWatches(2);
    window->show();
    list = listOf(*window);
    QSignalSpy scans(watcher, &FolderWatcher::scanFinished);
    QVERIFY(scans.wait(5000));
    QCOMPARE(watcher->watchCount(), 2);
    QVERIFY(watcher->hasUnwatchedFolders());

    // The watched folder still follows.
    QVERIFY(writeFile(pictures->filePath("top2.jpg"), solidJpeg(Qt::red)));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList {"a/x.jpg", "b/y.jpg", "top.jpg", "top2.jpg"}),
                              3000);
    // An unwatched one changes unseen, until the window is activated again.
    QVERIFY(writeFile(pictures->filePath("b/z.jpg"), solidJpeg(Qt::red)));
    QVERIFY(QFile::remove(pictures->filePath("a/x.jpg")));
    QTest::qWait(FolderWatcher::BatchDelay + FolderWatcher::SettleDelay); // proving nothing comes
    QCOMPARE(rows(), (QStringList {"a/x.jpg", "b/y.jpg", "top.jpg", "top2.jpg"}));
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(window.data(), &activation);
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList {"b/y.jpg", "b/z.jpg", "top.jpg", "top2.jpg"}),
                              3000);
}

void tst_Following::deleteRemovesTheCachedThumbnails()
{
    makeBrowser({"a.jpg", "b.jpg"});
    QTRY_VERIFY_WITH_TIMEOUT(allThumbnailed(), 5000);
    const ThumbnailCache cache;
    const int flavour
            = qCeil(MainWindow::ThumbnailSize.width() * window->devicePixelRatioF() - 0.01);
    const QString gone = cache.entryPath(thumbnailKeys(pictures->filePath("a.jpg")), flavour);
    const QString stays = cache.entryPath(thumbnailKeys(pictures->filePath("b.jpg")), flavour);
    QVERIFY(QFileInfo::exists(gone) && QFileInfo::exists(stays));

    list->setCurrentRow(0);
    QTimer answer;
    connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    answer.start(10);
    QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));
    answer.stop();
    QCOMPARE(rows(), QStringList {"b.jpg"});
    QTRY_VERIFY(!QFileInfo::exists(gone));
    QVERIFY(QFileInfo::exists(stays));
}

QTEST_MAIN(tst_Following)
void tst_Following::photoWindowStepsOverPhotosThatLeft()
{
    makeBrowser({"a.jpg", "b.jpg"});
    QVERIFY(writeFile(pictures->filePath("c.jpg"), solidJpeg(Qt::red)));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList {"a.jpg", "b.jpg", "c.jpg"}), 3000);
    list->setCurrentRow(0);
    QVERIFY(QMetaObject::invokeMethod(window.data(), "openCurrentItem"));
    QTRY_COMPARE(imageWindows(*window).size(), 1);
    QMainWindow *image = imageWindows(*window).first();
    QVERIFY(QTest::qWaitForWindowActive(image));
    QCOMPARE(image->windowTitle(), QString("a.jpg"));
    QWidget *view = QApplication::focusWidget();
    QCOMPARE(view, image->centralWidget());

    // The next photo, decoded ahead already, goes while a.jpg is shown: the step skips it.
    QVERIFY(QFile::remove(pictures->filePath("b.jpg")));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList {"a.jpg", "c.jpg"}), 3000);
    QTest::keyClick(view, Qt::Key_Right);
    QTRY_COMPARE(image->windowTitle(), QString("c.jpg"));
    QTRY_VERIFY(isReddish(image->centralWidget()->grab().toImage().pixel(
            image->centralWidget()->width() / 2, image->centralWidget()->height() / 2)));

    // The photo shown goes: as after Delete, the window goes on to its neighbour (here, at the
    // end of the list, the one before), and stays open while a photo is left.
    QVERIFY(QFile::remove(pictures->filePath("c.jpg")));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList {"a.jpg"}, 3000);
    QTRY_COMPARE(image->windowTitle(), QString("a.jpg"));
    QCOMPARE(imageWindows(*window).size(), 1);
    QCOMPARE(list->currentItem()->text(), QString("a.jpg"));
    QTest::keyClick(view, Qt::Key_Right); // nothing left that way
    QCOMPARE(image->windowTitle(), QString("a.jpg"));
}

#include "tst_following.moc"
