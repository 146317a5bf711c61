// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Measures the browser's hot paths, each beside a reference taken in the same run:
//   discovery        ImageLoader's scan          vs  the QDir walk it replaces; find -iname
//   decoding         ImageLoader::loadScaled     vs  libjpeg's own scaled decode
//   cheap thumbnails DC scans, EXIF thumbnail    vs  the ordinary decode of the same bytes
//   thumbnail        GUI-thread work per arriving thumbnail at 10k and 100k rows
//   start-up         process start to first paint vs a minimal Qt window
//   following        first paint with 10,000 folders watched vs not watched; memory per folder
//   arrivals         the scan one arrival starts vs a whole-tree scan; the GUI thread's longest
//                    stall while 20,000 and then 1,000 photos arrive vs a plain QListWidget
//                    (following.cpp)
//   memory           per row before thumbnails, and per thumbnailed row
//   photo window     tap to first paint, next photo, zoom steps, memory at 100 %; on a phone's
//                    and a laptop's screen for 12, 48, 108 MP photos (photoview.cpp)
//   thumbnail cache  one entry stored and found     vs  Qt's plain PNG save and load
//   camera roll      event-loop block per thumbnail on first and later starts, memory per
//                    thumbnailed row at 20,000 rows and sharpness at ratio 2 (thumbnails.cpp)
//   memory at rest   after a first start vs a later start; after a photo window closed vs before
//                    it opened; a 12 MP photo open vs eog (restmemory.cpp)
// Usage: snapdeck_bench WORKDIR REPORT.md

#include "benchsupport.h"
#include "browser/mainwindow.h"
#include "browser/photolist.h"
#include "decode/decodermemory.h"
#include "decode/exifreader.h"
#include "decode/memoryrelease.h"
#include "decode/photoreader.h"
#include "decode/progressivedc.h"
#include "decode/workerpool.h"
#include "following.h"
#include "imagesource/discovery.h"
#include "imagesource/folderwatcher.h"
#include "imagesource/imageloader.h"
#include "photoview.h"
#include "platform/appidentity.h"
#include "platform/colorscheme.h"
#include "restmemory.h"
#include "testsupport.h"
#include "thumbnails.h"
#include "thumbnails/thumbnailcache.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <jpeglib.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// A tree of entries in nested folders, about 30 % of them JPEG names, the rest other files and
// folders. Files are empty: discovery goes by names.
void makeTree(const QString &root, int entries)
{
    if (QFileInfo::exists(root + "/.complete"))
        return;
    QDir().mkpath(root);
    const char *others[] = {".png", ".mp4", ".txt", ".JPG.xmp", ".heic", ".thm", ".dng"};
    int made = 0;
    for (int top = 0; made < entries; ++top) {
        const QString topDir = QString("%1/%2 Album").arg(root).arg(top, 3, 10, QChar('0'));
        QDir().mkdir(topDir);
        ++made;
        for (int sub = 0; sub < 10 && made < entries; ++sub) {
            const QString dir = QString("%1/Roll_%2").arg(topDir).arg(sub);
            QDir().mkdir(dir);
            ++made;
            for (int f = 0; f < 48 && made < entries; ++f, ++made) {
                const QString base = QString("%1/IMG_%2").arg(dir).arg(made, 6, 10, QChar('0'));
                const QString name
                        = f % 10 < 3 ? base + (f % 2 ? ".jpg" : ".JPEG") : base + others[f % 7];
                QFile file(name);
                file.open(QIODevice::WriteOnly);
            }
        }
    }
    QFile(root + "/.complete").open(QIODevice::WriteOnly);
}

// folders folders in two levels, a photo in every tenth: a large collection's shape.
void makeFolderTree(const QString &root, int folders)
{
    if (QFileInfo::exists(root + "/.complete"))
        return;
    for (int i = 0; i < folders; ++i) {
        const QString folder = QString("%1/%2/%3").arg(root).arg(i / 100, 3, 10, QChar('0')).arg(i);
        QDir().mkpath(folder);
        if (i % 10 == 0)
            QFile(folder + "/IMG_0001.jpg").open(QIODevice::WriteOnly);
    }
    QFile(root + "/.complete").open(QIODevice::WriteOnly);
}

// What the folder watcher holds once its first scan is done: per watch in a tree of 10,000 folders,
// and per photo in a tree of many photos and few folders.
void watcherMemory(const QString &work, Report &report)
{
    const QString tree = work + "/folders-10000";
    makeFolderTree(tree, 10000);
    makeTree(work + "/tree-100000", 100000);
    const QStringList roots {tree};
    // What was freed before (here or in an earlier section) goes back first, so that it cannot
    // hide the growth by being taken again.
    malloc_trim(0);
    const qint64 before = residentKB();
    const size_t heapBefore = mallinfo2().uordblks;
    auto *watcher = new FolderWatcher(roots);
    QEventLoop loop;
    QObject::connect(watcher, &FolderWatcher::scanFinished, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 after = residentKB();
    const int watched = watcher->watchCount();
    // The resident growth also holds what the process takes once (the worker's arena and stack,
    // pages the allocator's set-up maps on their own); the heap in use is the watcher's own.
    const double heapPerWatch
            = double(qint64(mallinfo2().uordblks) - qint64(heapBefore)) / qMax(1, watched);
    report.row(QString("memory per watched folder (%1 watches)").arg(watched),
               (after - before) * 1024.0 / qMax(1, watched), "bytes",
               "the kernel's own per watch not included", 0, "≤ 512 bytes");
    report.row(QString("heap in use per watched folder (%1 watches)").arg(watched), heapPerWatch,
               "bytes", "all arenas' allocated bytes (mallinfo2)", 0, "≤ 512 bytes");
    delete watcher;

    // What its first scan leaves behind, per photo, in a tree of many photos and few folders: the
    // tree it keeps, whose paths the list's rows share. The reference is what a list of the same
    // paths takes per photo.
    const QStringList manyRoots {work + "/tree-100000"};
    malloc_trim(0);
    const qint64 beforeList = residentKB();
    const QStringList many = ImageLoader(manyRoots, nullptr).imageList();
    malloc_trim(0);
    const qint64 beforeMany = residentKB();
    const double listPerPhoto = (beforeMany - beforeList) * 1024.0 / qMax(1, int(many.size()));
    malloc_trim(0);
    const qint64 afterList = residentKB();
    auto *manyWatcher = new FolderWatcher(manyRoots);
    QEventLoop manyLoop;
    QObject::connect(manyWatcher, &FolderWatcher::scanFinished, &manyLoop, &QEventLoop::quit);
    manyLoop.exec();
    report.row(QString("memory per photo after the watcher's first scan, %1 photos in %2 "
                       "folders")
                       .arg(many.size())
                       .arg(manyWatcher->watchCount()),
               (residentKB() - afterList) * 1024.0 / qMax(1, int(many.size())), "bytes",
               QString("a list of the paths: %1 bytes").arg(listPerPhoto, 0, 'f', 2), listPerPhoto,
               "–");
    delete manyWatcher;
}

// Runs this program again as a child that builds the browser (or a plain window) and reports
// when it first painted; returns milliseconds from starting the child to that report.
double firstPaintMs(const QString &mode, const QString &pictures, const QString &work)
{
    QList<double> times;
    for (int i = 0; i < 5; ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", work + "/config-" + QFileInfo(pictures).fileName());
        child.setProcessEnvironment(env);
        QDir().mkpath(env.value("XDG_CONFIG_HOME"));
        QFile dirs(env.value("XDG_CONFIG_HOME") + "/user-dirs.dirs");
        dirs.open(QIODevice::WriteOnly);
        dirs.write("XDG_PICTURES_DIR=\"" + pictures.toUtf8() + "\"\n");
        dirs.close();
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {"--first-paint", mode});
        child.waitForReadyRead(60000);
        times << clock.nsecsElapsed() / 1e6;
        child.waitForFinished(60000);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

int childFirstPaint(const QString &mode)
{
    // Paints are announced on the first paint of the list's viewport that shows its photos, or
    // says there are none (or of the plain window).
    struct Announcer : QObject
    {
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && !done && (!list || list->count() > 0)) {
                done = true;
                QTimer::singleShot(0, [] {
                    std::printf("painted\n");
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            }
            return false;
        }
        bool done = false;
        const QListWidget *list = nullptr;
    } announcer;

    if (mode == "minimal" || mode == "minimal-bus" || mode == "minimal-identity") {
        // What main() does before its window: the session bus connected (for the one instance),
        // and with it the icon looked up and the colour scheme asked for.
        std::optional<Platform::ColorScheme> scheme;
        if (mode != "minimal") {
            const QDBusConnection bus = QDBusConnection::sessionBus();
            if (mode == "minimal-identity") {
                Platform::setApplicationIdentity();
                scheme.emplace(bus);
            }
        }
        QWidget window;
        window.installEventFilter(&announcer);
        window.showMaximized();
        return QCoreApplication::exec();
    }
    if (mode == "browser-unfollowed")
        PhotoList::setFollowing(false);
    MainWindow window;
    announcer.list = qobject_cast<QListWidget *>(window.centralWidget());
    window.centralWidget()
            ->findChild<QWidget *>("qt_scrollarea_viewport")
            ->installEventFilter(&announcer);
    window.showMaximized();
    return QCoreApplication::exec();
}

// What setting the application's icon and asking for the desktop's colour scheme (on the session
// bus of the environment, connected in both as main() connects it) add to a plain window's first
// paint, taken in turns with the plain one.
void benchIdentity(const QString &work, Report &report)
{
    QList<double> plain, identified;
    for (int i = 0; i < Runs; ++i) {
        plain << firstPaintMs("minimal-bus", work + "/none", work);
        identified << firstPaintMs("minimal-identity", work + "/none", work);
    }
    std::sort(plain.begin(), plain.end());
    std::sort(identified.begin(), identified.end());
    report.row("start to first paint, plain window with the icon and the colour scheme set",
               identified.at(Runs / 2), "ms",
               QString("plain window, bus connected: %1 ms").arg(plain.at(Runs / 2), 0, 'f', 2),
               plain.at(Runs / 2), "≤ 1.1 ×");
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program's main() does, in the children too.
    limitDecoderMemory();
    MemoryRelease::setUp();
    workerPool();
    if (argc == 3 && qstrcmp(argv[1], "--first-paint") == 0) {
        QApplication app(argc, argv);
        return childFirstPaint(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && qstrcmp(argv[1], "--thumbnail-child") == 0)
        return thumbnailChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--rest-memory-child") == 0)
        return restMemoryChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], "--photo-window-child") == 0)
        return photoWindowChild(argc, argv, QString::fromLocal8Bit(argv[2]),
                                QString::fromLocal8Bit(argv[3]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WORKDIR REPORT.md\n", argv[0]);
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    const QString reportPath = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(work);
    Report report;
    // SNAPDECK_BENCH_ONLY=thumbnails runs the thumbnail sections alone (first paint and the camera
    // roll), for a quick look while working on them.
    const bool onlyThumbnails = qgetenv("SNAPDECK_BENCH_ONLY") == "thumbnails";
    // SNAPDECK_BENCH_ONLY=following runs the watcher's memory rows and the rows of arrivals alone,
    // =photowindow the photo window's sections, =restmemory the memory at rest, printing the rows.
    const QByteArray only = qgetenv("SNAPDECK_BENCH_ONLY");
    // =startup the start-up rows of the application's icon and colour scheme alone.
    if (only == "startup") {
        benchIdentity(work, report);
        for (const QString &line : std::as_const(report.lines))
            std::printf("%s\n", qPrintable(line));
        return 0;
    }
    if (only == "following" || only == "photowindow" || only == "restmemory") {
        if (only == "restmemory") {
            benchRestMemory(work, report);
        } else if (only == "following") {
            watcherMemory(work, report);
            benchFollowing(work, work + "/tree-100000", report);
        } else {
            benchPhotoView(work, report);
            benchPhotoWindowScreens(work, report);
        }
        for (const QString &line : std::as_const(report.lines))
            std::printf("%s\n", qPrintable(line));
        return 0;
    }

    // SNAPDECK_BENCH_ONLY=decoding runs the decoding rows alone (what the allocator's set-up
    // may cost them), printing the rows.
    const bool onlyDecoding = only == "decoding";

    // --- Discovery.
    for (int entries : {10000, 100000}) {
        if (onlyThumbnails || onlyDecoding)
            break;
        const QString tree = QString("%1/tree-%2").arg(work).arg(entries);
        makeTree(tree, entries);
        int found = 0;
        int walked = 0;
        // Taken in turns, so a change in the machine's load touches both alike.
        QList<double> scans, walks;
        for (int i = 0; i < Runs; ++i) {
            scans << medianMs([&] { found = ImageLoader({tree}, nullptr).imageList().size(); }, 1);
            walks << medianMs(
                    [&] {
                        QStringList paths, descent;
                        qdirReferenceWalk(tree, &paths, &descent);
                        walked = paths.size();
                    },
                    1);
        }
        std::sort(scans.begin(), scans.end());
        std::sort(walks.begin(), walks.end());
        const double scan = scans.at(scans.size() / 2);
        const double walk = walks.at(walks.size() / 2);
        const double find = medianMs([&] {
            QProcess p;
            p.start("find", {tree, "-iname", "*.jp*g"});
            p.waitForFinished(-1);
            p.readAll();
        });
        const QString label = QString("discovery, %1 entries (%2 JPEG)").arg(entries).arg(found);
        report.row(label, scan, "ms",
                   QString("QDir walk (%1 JPEG): %2 ms").arg(walked).arg(walk, 0, 'f', 2), walk,
                   "≤ 1 ×");
        report.row(label + ", against find", scan, "ms",
                   QString("find -iname: %1 ms").arg(find, 0, 'f', 2), find, "≤ 1.5 ×");
    }

    // --- Decoding.
    for (bool progressive : {false, true}) {
        if (onlyThumbnails)
            break;
        const QString path
                = QString("%1/photo-%2.jpg").arg(work, progressive ? "progressive" : "baseline");
        if (!QFileInfo::exists(path))
            TestSupport::writeFile(path,
                                   TestSupport::photoLikeJpeg(QSize(4000, 3000), progressive, 90));
        const char *kind = progressive ? "progressive" : "baseline";
        for (const QSize &target : {QSize(100, 100), QSize(800, 480)}) {
            const int n = scaleFor(QSize(4000, 3000), target);
            // Taken in turns, so a change in the machine's load touches both alike.
            QList<double> ours, ref;
            for (int i = 0; i < 3 * Runs; ++i) {
                ours << medianMs([&] { ImageLoader::loadScaled(path, target); }, 1);
                ref << medianMs(
                        [&] {
                            QFile f(path);
                            f.open(QIODevice::ReadOnly);
                            libjpegDecode(f.readAll(), n);
                        },
                        1);
            }
            std::sort(ours.begin(), ours.end());
            std::sort(ref.begin(), ref.end());
            const double o = ours.at(ours.size() / 2), r = ref.at(ref.size() / 2);
            report.row(QString("decode 12 MP %1 at %2×%3")
                               .arg(kind)
                               .arg(target.width())
                               .arg(target.height()),
                       o, "ms", QString("libjpeg at %1/8: %2 ms").arg(n).arg(r, 0, 'f', 2), r,
                       target.width() == 100 ? "≤ 1.05 ×" : "≤ 1.1 ×");
        }
    }
    if (onlyDecoding)
        return 0;

    // --- Thumbnails that skip the full decode: a progressive photo's DC scans, and the EXIF
    // thumbnail a camera stores, each beside the ordinary decode of the same bytes.
    if (!onlyThumbnails) {
        QFile f(work + "/photo-progressive.jpg");
        f.open(QIODevice::ReadOnly);
        const QByteArray progressive = f.readAll();
        const QByteArray camera = TestSupport::withExifThumbnail(
                TestSupport::photoLikeJpeg(QSize(4000, 3000), false, 90),
                TestSupport::photoLikeJpeg(QSize(160, 120), false, 90), 1);
        const QSize box(100, 100);
        auto inTurns = [](const std::function<void()> &ours, const std::function<void()> &ref) {
            QList<double> a, b;
            for (int i = 0; i < 3 * Runs; ++i) {
                a << medianMs(ours, 1);
                b << medianMs(ref, 1);
            }
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            return std::make_pair(a.at(a.size() / 2), b.at(b.size() / 2));
        };
        const auto [dc, all] = inTurns([&] { decodeProgressiveDc(progressive, box); },
                                       [&] { decodeScaled(progressive, box); });
        report.row("12 MP progressive at 100×100, DC scans only", dc, "ms",
                   QString("all scans: %1 ms").arg(all, 0, 'f', 2), all, "≤ 0.15 ×");
        const auto [exif, decoded] = inTurns([&] { embeddedThumbnail(camera, box); },
                                             [&] { decodeScaled(camera, box); });
        report.row("12 MP photo at 100×100 from its 160×120 EXIF thumbnail", exif, "ms",
                   QString("decoding the photo: %1 ms").arg(decoded, 0, 'f', 2), decoded, "≤ 1 ms");
    }

    // --- One thumbnail arriving, and memory, at 10k and 100k rows.
    QMap<int, double> perThumbnail;
    for (int rows : {10000, 100000}) {
        if (onlyThumbnails)
            break;
        TestSupport::PicturesFolder pictures;
        const QByteArray empty;
        for (int i = 0; i < rows; ++i)
            TestSupport::writeFile(
                    pictures.filePath(QString("IMG_%1.jpg").arg(i, 6, 10, QChar('0'))), empty);
        // The rows' own cost: the folder watcher's (its scan on a worker would land in these
        // readings whenever it happened to run) is measured on its own below.
        PhotoList::setFollowing(false);
        const auto following = qScopeGuard([] { PhotoList::setFollowing(true); });
        const qint64 before = residentKB();
        MainWindow window;
        window.resize(800, 480);
        window.show();
        QCoreApplication::processEvents();
        const qint64 withRows = residentKB();
        QListWidget *list = TestSupport::listOf(window);
        list->setIconSize(QSize(100, 100));
        QMetaObject::invokeMethod(&window, "startIconLoading"); // the start-up timer, now
        QCoreApplication::processEvents();

        QPixmap thumb(100, 75);
        thumb.fill(Qt::darkCyan);
        QList<double> costs;
        for (int i = 0; i < 60; ++i) {
            const QString path = list->item(i)->data(PathRole).toString();
            QElapsedTimer clock;
            clock.start();
            QMetaObject::invokeMethod(&window, "iconLoaded", Q_ARG(QString, path),
                                      Q_ARG(QPixmap, thumb));
            list->viewport()->repaint();
            QCoreApplication::processEvents();
            costs << clock.nsecsElapsed() / 1e6;
        }
        std::sort(costs.begin(), costs.end());
        perThumbnail[rows] = costs.at(costs.size() / 2);
        report.row(QString("GUI work per thumbnail, %1 rows").arg(rows), perThumbnail[rows], "ms",
                   rows == 100000 ? QString("10k rows: %1 ms").arg(perThumbnail[10000], 0, 'f', 2)
                                  : "–",
                   rows == 100000 ? perThumbnail[10000] : 0,
                   rows == 100000 ? "≤ 2 ms, ≤ 2 ×" : "–");

        if (rows == 100000) {
            report.row("memory per row before thumbnails", (withRows - before) * 1024.0 / rows,
                       "bytes", "–", 0, "≤ 1024 bytes");
            // Distinct pixmaps, as real thumbnails are, for the next 1000 rows.
            const qint64 beforeThumbs = residentKB();
            for (int i = 60; i < 1060; ++i) {
                QPixmap own(100, 75);
                own.fill(QColor::fromRgb(i % 256, i / 256, 99));
                QMetaObject::invokeMethod(&window, "iconLoaded",
                                          Q_ARG(QString, list->item(i)->data(PathRole).toString()),
                                          Q_ARG(QPixmap, own));
            }
            QCoreApplication::processEvents();
            const double perRow = (residentKB() - beforeThumbs) * 1024.0 / 1000;
            report.row("memory per thumbnailed row (100×75)", perRow, "bytes",
                       "pixels: 30000 bytes", 30000, "≤ 1 ×");
        }
    }

    // --- The shared thumbnail cache: one entry written and read.
    if (!onlyThumbnails) {
        const QString photo = work + "/cache-photo.jpg";
        const QByteArray jpeg = TestSupport::photoLikeJpeg(QSize(1024, 768), false, 90);
        TestSupport::writeFile(photo, jpeg);
        const ThumbnailKeys keys = thumbnailKeys(photo);
        ThumbnailCache cache(work + "/cache/thumbnails");
        constexpr int CacheRuns = 51;
        for (const QSize &size : {QSize(128, 96), QSize(256, 192)}) {
            const QImage thumbnail = decodeScaled(jpeg, size);
            const QString plain = QString("%1/plain-%2.png").arg(work).arg(size.width());
            const double store
                    = medianMs([&] { cache.store(keys, thumbnail, size.width()); }, CacheRuns);
            const double save = medianMs([&] { thumbnail.save(plain, "png"); }, CacheRuns);
            const QString dims = QString("%1×%2").arg(size.width()).arg(size.height());
            report.row("cache store " + dims, store, "ms",
                       QString("QImage::save PNG: %1 ms").arg(save, 0, 'f', 2), save, "–");
            const double find = medianMs([&] { cache.find(keys, size.width()); }, CacheRuns);
            const double load = medianMs([&] { QImage(plain, "png"); }, CacheRuns);
            report.row("cache find " + dims, find, "ms",
                       QString("QImage load of a PNG: %1 ms").arg(load, 0, 'f', 2), load, "–");
        }
    }

    if (!onlyThumbnails) {
        benchPhotoView(work, report);
        benchPhotoWindowScreens(work, report);
    }

    // --- Start-up to first paint.
    benchIdentity(work, report);
    const double minimal = firstPaintMs("minimal", work + "/none", work);
    for (int entries : {10000, 100000}) {
        const QString tree = QString("%1/tree-%2").arg(work).arg(entries);
        makeTree(tree, entries);
        const double scan = medianMs([&] { ImageLoader({tree}, nullptr); });
        const double paint = firstPaintMs("browser", tree, work);
        report.row(QString("start to first paint, %1 entries").arg(entries), paint, "ms",
                   QString("minimal window: %1 ms").arg(minimal, 0, 'f', 2), minimal, "–");
        report.row(QString("first paint after discovery, %1 entries").arg(entries),
                   paint - scan - minimal, "ms",
                   QString("discovery %1 ms, minimal window subtracted").arg(scan, 0, 'f', 2), 0,
                   entries == 100000 ? "≤ 100 ms" : "–");
    }

    // --- Following the folders: what watching 10,000 folders adds to start-up and to memory.
    {
        const QString tree = work + "/folders-10000";
        makeFolderTree(tree, 10000);
        // Taken in turns, so a change in the machine's load touches both alike.
        QList<double> followed, unfollowed;
        for (int i = 0; i < 3; ++i) {
            followed << firstPaintMs("browser", tree, work);
            unfollowed << firstPaintMs("browser-unfollowed", tree, work);
        }
        std::sort(followed.begin(), followed.end());
        std::sort(unfollowed.begin(), unfollowed.end());
        report.row("start to first paint, 10000 folders, following them", followed.at(1), "ms",
                   QString("not following: %1 ms").arg(unfollowed.at(1), 0, 'f', 2),
                   unfollowed.at(1), "≤ 1.1 ×");

        watcherMemory(work, report);
    }

    // --- Arrivals: the scan one starts, and the GUI thread while thousands come.
    if (!onlyThumbnails)
        benchFollowing(work, work + "/tree-100000", report);

    // --- A camera roll's thumbnails.
    benchThumbnails(work, report);

    // --- Resident memory at rest, after the thumbnails' work and after a photo window.
    if (!onlyThumbnails)
        benchRestMemory(work, report);

    // The notes under the table are written by hand; a new run keeps them.
    QByteArray notes;
    {
        QFile old(reportPath);
        if (old.open(QIODevice::ReadOnly)) {
            const QByteArray text = old.readAll();
            const qsizetype at = text.indexOf("\nNotes:\n");
            if (at >= 0)
                notes = text.mid(at);
        }
    }
    QFile out(reportPath);
    out.open(QIODevice::WriteOnly);
    QTextStream md(&out);
    // The licence header the checkout's licence lint asks of every file.
    md << "<!--\nSPDX-FileCopyrightText: 2026 The Snapdeck developers\n"
       << "SPDX-License-Identifier: GPL-3.0-or-later\n-->\n\n"
       << "# Performance\n\n"
       << "Measured by `bench/run.sh` on " << QSysInfo::prettyProductName() << ", "
       << QSysInfo::currentCpuArchitecture() << ", " << QThread::idealThreadCount() << " cores, Qt "
       << qVersion() << ", libjpeg-turbo (API " << JPEG_LIB_VERSION << "); medians of " << Runs
       << " runs, each figure beside a reference from the same run.\n\n"
       << "| what | Snapdeck | reference | ratio | goal |\n|---|---|---|---|---|\n"
       << report.lines.join('\n') << "\n"
       << QString::fromUtf8(notes);
    return 0;
}
