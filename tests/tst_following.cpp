// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The browser's list while photos arrive in and leave the folders it shows.

#include "browser/mainwindow.h"
#include "browser/photolist.h"
#include "imagesource/discovery.h"
#include "imagesource/folderwatcher.h"
#include "imagesource/imageloader.h"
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
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtMath>

#include <functional>
#include <thread>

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
    void startUpListsEachFolderOnce();
    void placeholderAfterTheLastPhotoLeftOpensAndDeletesNothing_data();
    void placeholderAfterTheLastPhotoLeftOpensAndDeletesNothing();
    void beyondTheWatchLimitTheRestIsSeenOnActivation();
    void watchBudgetLeavesTheUserTheRest_data();
    void watchBudgetLeavesTheUserTheRest();
    void changeListsOnlyTheFolderItNames();
    void burstAndTrickleAreListedWhole();
    void cacheInsideTheTreeIsNeverScanned_data();
    void cacheInsideTheTreeIsNeverScanned();
    void linkToTheRootStaysBounded();
    void rootThatComesBackIsFoundOnActivation();
    void copyKeepingItsOldTimeWaitsToSettle();
    void deleteRemovesTheCachedThumbnails();
    void folderRemovedTakesItsPhotosThumbnails();
    void photoWindowStepsOverPhotosThatLeft();

private:
    void makeBrowser(const QStringList &names);
    // The rows' paths, relative to the Pictures folder.
    QStringList rows() const;
    FolderWatcher *watcher() const { return window->findChild<PhotoList *>()->folderWatcher(); }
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
    auto *watcher = window->findChild<PhotoList *>()->folderWatcher();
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
    auto *watcher = window->findChild<PhotoList *>()->folderWatcher();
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
    auto *watcher = window->findChild<PhotoList *>()->folderWatcher();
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

void tst_Following::startUpListsEachFolderOnce()
{
    const QStringList names {"a/1.jpg", "a/b/2.jpg", "c/3.jpg", "4.jpg"};
    for (const QString &name : names) {
        QVERIFY(QDir().mkpath(QFileInfo(pictures->filePath(name)).path()));
        QVERIFY(writeFile(pictures->filePath(name), solidJpeg(Qt::blue)));
    }
    const qint64 before = PhotoScan::foldersOpenedInProcess();
    window.reset(new MainWindow);
    list = listOf(*window);
    QCOMPARE(rows(), QStringList({"4.jpg", "a/1.jpg", "a/b/2.jpg", "c/3.jpg"}));
    // Its watcher's first scan included, whenever it runs.
    QTRY_VERIFY_WITH_TIMEOUT(watcher()->foldersListed() > 0 && watcher()->isIdle(), 5000);
    // The tests' empty camera folder, the Pictures folder, a, a/b and c: each once.
    QCOMPARE(PhotoScan::foldersOpenedInProcess() - before, 5);
}

void tst_Following::placeholderAfterTheLastPhotoLeftOpensAndDeletesNothing_data()
{
    QTest::addColumn<bool>("inBrowser");
    QTest::newRow("deleted in the browser") << true;
    QTest::newRow("deleted by a file manager") << false;
}

void tst_Following::placeholderAfterTheLastPhotoLeftOpensAndDeletesNothing()
{
    QFETCH(bool, inBrowser);
    makeBrowser({"only.jpg"});
    list->setCurrentRow(0);
    if (inBrowser) {
        // Yes, from inside the question's own loop.
        QTimer::singleShot(0, this, [] {
            QTimer *poll = new QTimer(qApp);
            QObject::connect(poll, &QTimer::timeout, poll, [poll] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    box->button(QMessageBox::Yes)->click();
                    poll->deleteLater();
                }
            });
            poll->start(10);
        });
        QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));
    } else {
        QVERIFY(QFile::remove(pictures->filePath("only.jpg")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(list), QStringList {"No images found!"}, 3000);

    // As at start-up: a tap, Open and Delete on it do nothing.
    list->setCurrentRow(0);
    tapRow(list, 0);
    QVERIFY(QMetaObject::invokeMethod(window.data(), "openCurrentItem"));
    QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));
    QTest::qWait(50);
    QVERIFY(imageWindows(*window).isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(rowTexts(list), QStringList {"No images found!"});

    // A photo that arrives takes its place, and opens.
    QVERIFY(writeFile(pictures->filePath("later.jpg"), solidJpeg(Qt::red)));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList {"later.jpg"}, 3000);
    list->setCurrentRow(0);
    QVERIFY(QMetaObject::invokeMethod(window.data(), "openCurrentItem"));
    QTRY_COMPARE(imageWindows(*window).size(), 1);
    QCOMPARE(imageWindows(*window).first()->windowTitle(), QString("later.jpg"));
}

void tst_Following::beyondTheWatchLimitTheRestIsSeenOnActivation()
{
    for (const QString name : {"a/x.jpg", "b/y.jpg", "top.jpg"}) {
        QVERIFY(QDir().mkpath(QFileInfo(pictures->filePath(name)).path()));
        QVERIFY(writeFile(pictures->filePath(name), solidJpeg(Qt::blue)));
    }
    window.reset(new MainWindow);
    auto *watcher = window->findChild<PhotoList *>()->folderWatcher();
    // Room for the root's watch (and the empty camera folder's) only, as when the kernel's
    // watches are all used by other programs; set before the first scan runs.
    watcher->setMaxWatches(2);
    // Said once, when the first scan runs out.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("out of inotify watches"));
    window->show();
    list = listOf(*window);
    QSignalSpy scans(watcher, &FolderWatcher::scanFinished);
    QVERIFY(scans.wait(5000));
    QTest::failOnWarning(QRegularExpression("out of inotify watches"));
    QCOMPARE(watcher->watchCount(), 2);
    QVERIFY(watcher->hasUnwatchedFolders());

    // The watched folder still follows.
    QVERIFY(writeFile(pictures->filePath("top2.jpg"), solidJpeg(Qt::red)));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList {"a/x.jpg", "b/y.jpg", "top.jpg", "top2.jpg"}),
                              3000);
    // An unwatched one changes unseen, until the window is activated again.
    QVERIFY(writeFile(pictures->filePath("b/z.jpg"), solidJpeg(Qt::red)));
    QVERIFY(QFile::remove(pictures->filePath("a/x.jpg")));
    // Nothing is due (no scan running or waiting, nothing settling), so nothing comes.
    QTRY_VERIFY(watcher->isIdle() && !window->findChild<PhotoList *>()->isApplying());
    QCOMPARE(rows(), (QStringList {"a/x.jpg", "b/y.jpg", "top.jpg", "top2.jpg"}));
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(window.data(), &activation);
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList {"b/y.jpg", "b/z.jpg", "top.jpg", "top2.jpg"}),
                              3000);
}

void tst_Following::watchBudgetLeavesTheUserTheRest_data()
{
    QTest::addColumn<int>("kernelLimit");
    QTest::addColumn<int>("budget");
    QTest::newRow("older systems' 8192") << 8192 << 2048;
    QTest::newRow("newer systems'") << 1048576 << 262144;
    QTest::newRow("small: a quarter") << 2048 << 512;
    QTest::newRow("the last 1024 are the user's") << 1200 << 176;
    QTest::newRow("below them: none") << 1000 << 0;
}

void tst_Following::watchBudgetLeavesTheUserTheRest()
{
    QFETCH(int, kernelLimit);
    QFETCH(int, budget);
    QCOMPARE(FolderWatcher::watchBudget(kernelLimit), budget);
}

void tst_Following::changeListsOnlyTheFolderItNames()
{
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QString("album%1/p.jpg").arg(i, 2, 10, QChar('0'));
    makeBrowser(names);
    const qint64 first = watcher()->foldersListed();
    QVERIFY(first >= 41);
    QSignalSpy scans(watcher(), &FolderWatcher::scanFinished);

    // A photo in one album, a new album with a subfolder, an album removed.
    QVERIFY(writeFile(pictures->filePath("album07/q.jpg"), solidJpeg(Qt::red)));
    QTRY_VERIFY_WITH_TIMEOUT(rows().contains("album07/q.jpg"), 3000);
    QVERIFY(QDir().mkpath(elsewhere->filePath("new/sub")));
    QVERIFY(writeFile(elsewhere->filePath("new/sub/n.jpg"), solidJpeg(Qt::red)));
    QVERIFY(move(elsewhere->filePath("new"), pictures->filePath("new")));
    QTRY_VERIFY_WITH_TIMEOUT(rows().contains("new/sub/n.jpg"), 3000);
    QVERIFY(QDir(pictures->filePath("album09")).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(!rows().contains("album09/p.jpg"), 3000);
    QCOMPARE(rows().size(), 41);
    // Each scan listed the folder its events named (and a new folder's subtree), never the
    // other 40: a handful of listings where whole-tree scans would have made 41 each.
    const qint64 listed = watcher()->foldersListed() - first;
    QVERIFY2(listed <= 3 * scans.count() + 2,
             qPrintable(QString("%1 listings in %2 scans").arg(listed).arg(scans.count())));

    // A lost event (the kernel's queue overflowing) is what lists everything again; here, the
    // window's activation lists the folders without a watch: none.
    const qint64 before = watcher()->foldersListed();
    watcher()->recheck();
    QVERIFY(scans.wait(3000));
    QCOMPARE(watcher()->foldersListed(), before);
}

void tst_Following::burstAndTrickleAreListedWhole()
{
    makeBrowser({"a.jpg", "z.jpg"});
    QStringList expected {"a.jpg"};
    const QByteArray jpeg = solidJpeg(Qt::red);
    // A burst: a camera's card copied in, a folder and its photos as fast as they can be written.
    QVERIFY(QDir(pictures->path()).mkdir("DCIM"));
    for (int i = 0; i < 2000; ++i) {
        const QString name = QString("DCIM/IMG_%1.jpg").arg(i, 5, 10, QChar('0'));
        QVERIFY(writeFile(pictures->filePath(name), jpeg));
        expected << name;
    }
    expected << "z.jpg";
    QTRY_COMPARE_WITH_TIMEOUT(rows(), expected, 10000);

    // Then a trickle into the same folder, one photo every 10 ms, in an order of their own.
    int written = 0;
    QTimer writer;
    connect(&writer, &QTimer::timeout, [&] {
        const QString name
                = QString("DCIM/IMG_%1.jpg")
                          .arg(4 * (written % 50) + written / 50 + 2000, 5, 10, QChar('0'));
        if (!writeFile(pictures->filePath(name), jpeg))
            qFatal("cannot write %s", qPrintable(name));
        if (++written == 200)
            writer.stop();
    });
    writer.start(10);
    for (int i = 2000; i < 2200; ++i)
        expected.insert(expected.size() - 1, QString("DCIM/IMG_%1.jpg").arg(i, 5, 10, QChar('0')));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), expected, 10000);
    QCOMPARE(window->findChild<ImageLoader *>()->imageList().size(), expected.size());
    // The thumbnail sequence takes the new rows by its rule: the first of them comes next.
    QTRY_VERIFY_WITH_TIMEOUT(!list->item(1)->icon().isNull(), 5000);
}

void tst_Following::cacheInsideTheTreeIsNeverScanned_data()
{
    QTest::addColumn<QString>("cacheHome");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("madeBefore");
    QTest::newRow("XDG_CACHE_HOME inside Pictures") << "cache" << QString() << true;
    QTest::newRow("made inside Pictures by the first thumbnail") << "cache" << QString() << false;
    QTest::newRow("a link in Pictures to the cache") << QString() << "thumbs" << true;
}

void tst_Following::cacheInsideTheTreeIsNeverScanned()
{
    QFETCH(QString, cacheHome);
    QFETCH(QString, link);
    QFETCH(bool, madeBefore);
    const QString home
            = cacheHome.isEmpty() ? pictures->cacheHome() : pictures->filePath(cacheHome);
    qputenv("XDG_CACHE_HOME", home.toUtf8());
    auto restore
            = qScopeGuard([this] { qputenv("XDG_CACHE_HOME", pictures->cacheHome().toUtf8()); });
    QVERIFY(QDir().mkpath(home));
    if (madeBefore) {
        // A file a scan would list, were it to enter the cache.
        QVERIFY(QDir().mkpath(home + "/thumbnails"));
        QVERIFY(writeFile(home + "/thumbnails/planted.jpg", solidJpeg(Qt::red)));
    }
    if (!link.isEmpty())
        QVERIFY(QFile::link(home + "/thumbnails", pictures->filePath(link)));
    makeBrowser({"a.jpg", "b.jpg", "c.jpg"});
    QCOMPARE(rows(), (QStringList {"a.jpg", "b.jpg", "c.jpg"}));
    const qint64 listed = watcher()->foldersListed();

    // The sequence writes every thumbnail into the cache; none of it wakes the watcher.
    QTRY_VERIFY_WITH_TIMEOUT(allThumbnailed(), 5000);
    QVERIFY(!QDir(home + "/thumbnails").isEmpty());
    QTRY_VERIFY(watcher()->isIdle());
    QCOMPARE(watcher()->foldersListed(), listed);
    QCOMPARE(rows(), (QStringList {"a.jpg", "b.jpg", "c.jpg"}));
}

void tst_Following::linkToTheRootStaysBounded()
{
    // Everything the machine holds, the browser's own cache among it; its scans are bounded.
    QVERIFY(QFile::link("/", pictures->filePath("everything")));
    QVERIFY(writeFile(pictures->filePath("a.jpg"), solidJpeg(Qt::blue)));
    window.reset(new MainWindow);
    window->show();
    list = listOf(*window);
    QSignalSpy firstScan(watcher(), &FolderWatcher::scanFinished);
    QVERIFY(firstScan.wait(120000));
    const qint64 listed = watcher()->foldersListed();
    QVERIFY(listed > 100);
    const QString cache = QFileInfo(pictures->cacheHome()).canonicalFilePath() + "/thumbnails/";
    for (const QString &path : window->findChild<ImageLoader *>()->imageList())
        QVERIFY2(!QFileInfo(path).canonicalFilePath().startsWith(cache), qPrintable(path));

    // Thumbnails are written into the cache, which the link reaches: they cost no listing.
    // Whatever else the machine does meanwhile (other programs' files in /tmp) costs a listing of
    // the folder it happens in (a new folder: its subtree), where each scan of both trees would
    // list them all again, several times a second.
    // Where the machine's other programs hold enough watches that some folders go unwatched,
    // the window's activation lists those again once: that is the fallback, so it is let finish.
    QTRY_VERIFY_WITH_TIMEOUT(watcher()->isIdle(), 120000);
    const qint64 settled = watcher()->foldersListed();
    // Photos of its own arrive and get their thumbnails (ahead of the link's rows, whatever the
    // machine holds: a build root may hold no JPEG at all).
    QSignalSpy thumbnails(window->findChild<ImageLoader *>(), &ImageLoader::iconLoaded);
    for (int i = 1; i <= 6; ++i)
        QVERIFY(writeFile(pictures->filePath(QString("b%1.jpg").arg(i)), solidJpeg(Qt::green)));
    QTRY_VERIFY_WITH_TIMEOUT(thumbnails.count() >= 6, 20000);
    QVERIFY2(watcher()->foldersListed() - settled < listed / 4,
             qPrintable(QString("%1 listings after the first scan's %2")
                                .arg(watcher()->foldersListed() - settled)
                                .arg(listed)));
}

void tst_Following::rootThatComesBackIsFoundOnActivation()
{
    // As a card's camera folder does: it goes with the card, and nothing above it is watched.
    makeBrowser({"a.jpg"});
    QVERIFY(QDir(pictures->path()).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList {"No images found!"}, 3000);
    QVERIFY(QDir().mkpath(pictures->path()));
    QVERIFY(writeFile(pictures->filePath("b.jpg"), solidJpeg(Qt::red)));
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(window.data(), &activation);
    QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList {"b.jpg"}, 3000);
    // And it is followed again.
    QVERIFY(writeFile(pictures->filePath("c.jpg"), solidJpeg(Qt::red)));
    QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList {"b.jpg", "c.jpg"}), 3000);
}

void tst_Following::copyKeepingItsOldTimeWaitsToSettle()
{
    // "cp -p" sets the original's modification time as it goes; a file found in a folder no watch
    // saw being written is judged by its change time, which no copy can set back.
    const QString folder = elsewhere->filePath("roll");
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + "/a.jpg");
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(solidJpeg(Qt::red)) > 0 && file.flush());
    QVERIFY(file.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0)),
                             QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(QFileInfo(folder + "/a.jpg").lastModified().date().year(), 2020);

    FolderWatcher watcher({folder});
    QSignalSpy changes(&watcher, &FolderWatcher::photosChanged);
    QSignalSpy scans(&watcher, &FolderWatcher::scanFinished);
    QVERIFY(scans.wait(5000));
    QCOMPARE(changes.count(), 0); // found, and still settling
    QVERIFY(changes.wait(3000));
    QCOMPARE(changes.constFirst().constFirst().value<PhotoChanges>().arrived,
             QList<QStringList> {{folder + "/a.jpg"}});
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

void tst_Following::folderRemovedTakesItsPhotosThumbnails()
{
    // Another program removes a whole folder: its photos leave in one batch, and every one of
    // them loses its cached thumbnails, while the photo that stays keeps its own.
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QString("album/IMG_%1.jpg").arg(i, 2, 10, QChar('0'));
    QVERIFY(QDir().mkpath(pictures->filePath("album")));
    ThumbnailCache cache;
    QImage thumbnail(16, 12, QImage::Format_RGB32);
    thumbnail.fill(Qt::blue);
    // Each photo's entries in two flavours, made before the browser starts (off the GUI thread,
    // as the program's own are).
    auto store = [&](const QString &name) {
        const ThumbnailKeys keys = thumbnailKeys(pictures->filePath(name));
        return cache.store(keys, thumbnail, 128) && cache.store(keys, thumbnail, 256)
                ? QStringList {cache.entryPath(keys, 128), cache.entryPath(keys, 256)}
                : QStringList();
    };
    QStringList gone;
    for (const QString &name : names + QStringList {"b.jpg"})
        QVERIFY(writeFile(pictures->filePath(name), solidJpeg(Qt::blue)));
    QStringList stays;
    std::thread writer([&] {
        for (const QString &name : std::as_const(names))
            gone += store(name);
        stays = store("b.jpg");
    });
    writer.join();
    QCOMPARE(gone.size(), 80);
    QCOMPARE(stays.size(), 2);
    makeBrowser({});
    QCOMPARE(list->count(), 41);

    QVERIFY(QDir(pictures->filePath("album")).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList {"b.jpg"}, 3000);
    QTRY_VERIFY(std::none_of(gone.cbegin(), gone.cend(),
                             [](const QString &entry) { return QFileInfo::exists(entry); }));
    for (const QString &entry : stays)
        QVERIFY(QFileInfo::exists(entry));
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
