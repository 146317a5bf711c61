// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "restmemory.h"

#include "benchsupport.h"
#include "browser/mainwindow.h"
#include "browser/photonavigator.h"
#include "browser/roles.h"
#include "decode/memoryrelease.h"
#include "imagesource/imageloader.h"
#include "imagesource/thumbnailworkers.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

namespace {

const QSize PhotoSize(4000, 3000);
// After the work has ended: long enough for idle pool threads to have expired (Qt's 30 s).
constexpr int SettleMs = 35000;
// The first reading, a moment after the work ended.
constexpr int EarlyMs = 5000;
// Another viewer's resident memory with the same 12 MP photo open, when it cannot be run here.
constexpr double OtherViewerMB = 122;
constexpr double GoalMB = 20;

// How the allocator is set up in a run: SNAPDECK_MEMORY_RELEASE's value, and glibc's own limit on
// its arenas when one is given.
struct Setting
{
    const char *label;
    const char *release;
    const char *arenas;
};

const Setting Settings[] = {
        {"glibc's own (release off)", "0", nullptr},
        {"trim only", "trim", nullptr},
        {"mmap threshold 1 MB only", "mmap", nullptr},
        {"mmap threshold 1 MB + trim", "mmaptrim", nullptr},
        {"as shipped (one arena + trim)", "1", nullptr},
};
constexpr int Shipped = 4;
constexpr int Before = 0;

void require(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "rest memory benchmark: %s\n", what);
    std::exit(1);
}

double mb(qint64 kb)
{
    return kb / 1024.0;
}

QString met(bool ok)
{
    return ok ? QStringLiteral("met") : QStringLiteral("not met");
}

// photos 12 MP photos without an EXIF thumbnail, so every thumbnail is a decode: every fourth
// progressive, as a camera roll's. Hard links to four photos, so each row is a file (and a cache
// entry) of its own while the fixture stays small on disk. Made once and kept.
QString makeRoll(const QString &work, int photos)
{
    const QString roll = QString("%1/rest-roll-%2").arg(work).arg(photos);
    if (QFileInfo::exists(roll + "/.complete"))
        return roll;
    const QString sources = work + "/rest-photos";
    QDir().mkpath(sources);
    QStringList variants;
    for (int v = 0; v < 4; ++v) {
        variants << QString("%1/photo-%2.jpg").arg(sources).arg(v);
        if (!QFileInfo::exists(variants.last())) {
            require(TestSupport::writeFile(variants.last(),
                                           TestSupport::photoLikeJpeg(PhotoSize, v == 3, 92)),
                    "cannot write a photo");
        }
    }
    QDir(roll).removeRecursively();
    QDir().mkpath(roll);
    for (int i = 0; i < photos; ++i) {
        const QString name = QString("%1/IMG_%2.jpg").arg(roll).arg(i, 4, 10, QChar('0'));
        require(::link(QFile::encodeName(variants.at(i % 4)).constData(),
                       QFile::encodeName(name).constData())
                        == 0,
                "cannot link a photo");
    }
    QFile(roll + "/.complete").open(QIODevice::WriteOnly);
    return roll;
}

// The photo window's folder: three 12 MP photos (so the middle one has 12 MP neighbours), then
// a 48 MP and a 108 MP progressive one, made as the photo window benchmarks make theirs.
QString makeWindowFolder(const QString &work)
{
    const QString folder = work + "/rest-window";
    if (QFileInfo::exists(folder + "/.complete"))
        return folder;
    struct Photo
    {
        const char *name;
        QSize size;
        bool progressive;
    };
    const Photo photos[] = {{"photo-12mp.jpg", QSize(4000, 3000), false},
                            {"photo-48mp.jpg", QSize(8000, 6000), false},
                            {"photo-108mp-progressive.jpg", QSize(12000, 9000), true}};
    for (const Photo &photo : photos) {
        const QString path = work + "/" + photo.name;
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "making %s\n", photo.name);
            require(TestSupport::writeFile(
                            path, TestSupport::photoLikeJpeg(photo.size, photo.progressive, 90)),
                    "cannot write a photo");
        }
    }
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QStringList sources {"photo-12mp.jpg", "photo-12mp.jpg", "photo-12mp.jpg",
                               "photo-48mp.jpg", "photo-108mp-progressive.jpg"};
    for (int i = 0; i < sources.size(); ++i) {
        require(QFile::copy(work + "/" + sources.at(i),
                            QString("%1/IMG_%2.jpg").arg(folder).arg(i + 1)),
                "cannot copy a photo");
    }
    QFile(folder + "/.complete").open(QIODevice::WriteOnly);
    return folder;
}

// Starts this program as a child in mode over folder, with its thumbnail cache under cacheHome and
// the allocator set up as setting says.
QProcess *startChild(const QString &mode, const QString &folder, const QString &cacheHome,
                     const Setting &setting)
{
    auto *child = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("QT_SCALE_FACTOR");
    env.insert("SNAPDECK_BENCH_CACHE", cacheHome);
    env.insert("SNAPDECK_BENCH_ROLL", folder);
    env.insert("SNAPDECK_MEMORY_RELEASE", setting.release);
    if (setting.arenas)
        env.insert("MALLOC_ARENA_MAX", setting.arenas);
    else
        env.remove("MALLOC_ARENA_MAX");
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), {"--rest-memory-child", mode});
    return child;
}

// The fields of the line of the child's output that starts with key.
QStringList fieldsOf(const QStringList &lines, const QString &key)
{
    for (const QString &line : lines) {
        QStringList f = line.split(' ');
        if (f.first() == key)
            return f;
    }
    return {};
}

// Runs every setting's child at once (their resident memory is their own; the machine has the
// cores) and returns each one's lines.
QList<QStringList> runAll(const QString &mode, const QString &folder,
                          const std::function<QString(int)> &cacheOf)
{
    QList<QProcess *> children;
    for (int s = 0; s < int(std::size(Settings)); ++s)
        children << startChild(mode, folder, cacheOf(s), Settings[s]);
    QList<QStringList> out;
    for (QProcess *child : std::as_const(children)) {
        require(child->waitForFinished(60 * 60 * 1000) && child->exitCode() == 0, "a child failed");
        out << QString::fromUtf8(child->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        delete child;
    }
    return out;
}

qint64 residentOf(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The CPU time pid has used, in clock ticks.
qint64 cpuTicksOf(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f.at(11).toLongLong() + f.at(12).toLongLong() : -1;
}

// Another viewer's resident memory with the photo open, on an X server of its own (Xvfb) at the
// offscreen screen's size: eog's, once it has used no CPU for two seconds. -1 when either cannot
// be run here.
double otherViewerMB(const QString &photo, QString *what)
{
    const QString eog = QStandardPaths::findExecutable("eog");
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (eog.isEmpty() || xvfb.isEmpty())
        return -1;
    // A display no other server holds.
    int display = 90;
    while (display < 200 && QFileInfo::exists(QString("/tmp/.X%1-lock").arg(display)))
        ++display;
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(xvfb,
                 {QString(":%1").arg(display), "-screen", "0", "800x800x24", "-nolisten", "tcp"});
    if (!server.waitForStarted())
        return -1;
    QTest::qWait(1000);
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString(":%1").arg(display));
    env.remove("WAYLAND_DISPLAY");
    viewer.setProcessEnvironment(env);
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its own session bus, so it is an instance of its own and nothing else is shared.
    viewer.start("dbus-run-session", {"--", eog, "--new-instance", photo});
    double resident = -1;
    if (viewer.waitForStarted()) {
        // dbus-run-session's child: eog itself.
        qint64 pid = -1;
        QElapsedTimer clock;
        clock.start();
        while (pid < 0 && clock.elapsed() < 20000) {
            QTest::qWait(200);
            QProcess find;
            find.start("pgrep", {"-P", QString::number(viewer.processId()), "-x", "eog"});
            find.waitForFinished();
            const QByteArray out = find.readAllStandardOutput().trimmed();
            if (!out.isEmpty())
                pid = out.split('\n').first().toLongLong();
        }
        qint64 ticks = -2;
        int quiet = 0;
        while (pid > 0 && clock.elapsed() < 60000 && quiet < 10) {
            QTest::qWait(200);
            const qint64 now = cpuTicksOf(pid);
            quiet = now == ticks ? quiet + 1 : 0;
            ticks = now;
        }
        if (pid > 0 && quiet >= 10)
            resident = mb(residentOf(pid));
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!viewer.waitForFinished(10000)) {
            viewer.kill();
            viewer.waitForFinished();
        }
    }
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished();
    }
    *what = "eog, same photo, Xvfb 800×800, same run";
    return resident;
}

QList<QListWidgetItem *> rowsOf(QListWidget *list)
{
    QList<QListWidgetItem *> items;
    for (int row = 0; row < list->count(); ++row)
        items << list->item(row);
    return items;
}

bool filled(const QListWidgetItem *item)
{
    return !item->data(Qt::DecorationRole).value<QIcon>().isNull()
            || item->data(BrokenRole).toBool();
}

// The thumbnail work has ended: every row has its thumbnail (or its broken mark) and nothing is
// being made.
bool workEnded(QListWidget *list, ImageLoader *loader)
{
    const QList<QListWidgetItem *> items = rowsOf(list);
    for (QListWidgetItem *item : items) {
        if (!filled(item) || loader->isMakingIcon(item->data(PathRole).toString()))
            return false;
    }
    return loader->workers()->runningCount() == 0 && loader->workers()->queuedCount() == 0;
}

// The child's "rest": the browser over the roll until the thumbnails' work has ended, then the
// resident memory EarlyMs and SettleMs after.
int childRest()
{
    MainWindow window;
    window.showMaximized();
    QListWidget *list = TestSupport::listOf(window);
    auto *loader = window.findChild<ImageLoader *>();
    require(QTest::qWaitForWindowExposed(&window), "no browser window");
    const int rows = list->count();
    QElapsedTimer clock;
    clock.start();
    require(QTest::qWaitFor([&] { return workEnded(list, loader); },
                            (rows + 20) * ImageLoader::IconDelay + 60000),
            "the thumbnails' work did not end");
    const qint64 workMs = clock.elapsed();
    const qint64 peak = [] {
        QFile status("/proc/self/status");
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
        return qint64(-1);
    }();
    // How long the GUI thread waits for an allocation while the trim runs: one its thread cache
    // cannot serve (64 KB, as a thumbnail's pixels), made over and over with the events handled
    // between, from the end of the work until well after the trim has started.
    double longestAllocation = 0;
    {
        QElapsedTimer span;
        span.start();
        while (span.elapsed() < MemoryRelease::QuietMs + 2000) {
            QCoreApplication::processEvents();
            QElapsedTimer one;
            one.start();
            auto *bytes = static_cast<char *>(std::malloc(64 * 1024));
            bytes[0] = 1;
            std::free(bytes);
            longestAllocation = std::max(longestAllocation, one.nsecsElapsed() / 1e6);
        }
    }
    QTest::qWait(EarlyMs - MemoryRelease::QuietMs - 2000);
    const qint64 early = residentKB();
    QTest::qWait(SettleMs - EarlyMs);
    const qint64 rest = residentKB();
    std::printf("rest %d %lld %lld %lld %lld %d %.3f %.3f\n", rows, early, rest, peak, workMs,
                MemoryRelease::trimCount(), MemoryRelease::lastTrimMs(), longestAllocation);
    std::fflush(stdout);
    return 0;
}

// The child's "window": the browser over the window folder; once its thumbnails' work has ended
// and settled, each of the middle 12 MP, the 48 MP and the 108 MP photo is opened in turn, its
// decodes ahead awaited, and its window closed: resident memory before, open and after.
int childWindow()
{
    MainWindow window;
    window.showMaximized();
    require(QTest::qWaitForWindowExposed(&window), "no browser window");
    QListWidget *list = TestSupport::listOf(window);
    auto *loader = window.findChild<ImageLoader *>();
    require(QTest::qWaitFor([&] { return workEnded(list, loader); }, 120000),
            "the thumbnails' work did not end");
    QTest::qWait(3000);
    std::printf("list %lld\n", residentKB());
    const struct
    {
        int row;
        const char *label;
    } opened[] = {{1, "12mp"}, {3, "48mp"}, {4, "108mp"}};
    for (const auto &photo : opened) {
        QTest::qWait(1000);
        const qint64 before = residentKB();
        list->setCurrentRow(photo.row);
        QMetaObject::invokeMethod(&window, "openCurrentItem", Qt::QueuedConnection);
        require(QTest::qWaitFor([&] { return !TestSupport::imageWindows(window).isEmpty(); }),
                "no photo window");
        QMainWindow *image = TestSupport::imageWindows(window).first();
        auto *navigator = image->findChild<PhotoNavigator *>();
        require(QTest::qWaitFor(
                        [navigator] {
                            return navigator->isShownDecoded() && navigator->isAheadReady();
                        },
                        120000),
                "the photo and the photos ahead were not decoded");
        QTest::qWait(2000);
        const qint64 open = residentKB();
        image->close();
        require(QTest::qWaitFor([&] { return TestSupport::imageWindows(window).isEmpty(); }),
                "photo window not closed");
        QTest::qWait(2000);
        const qint64 after = residentKB();
        std::printf("window %s %lld %lld %lld %.3f\n", photo.label, before, open, after,
                    MemoryRelease::lastTrimMs());
        std::fflush(stdout);
    }
    // What a trim now would give back, and how long it takes on the heap as it is (with the
    // release off, all that glibc kept).
    QElapsedTimer clock;
    clock.start();
    malloc_trim(0);
    const double trimMs = clock.nsecsElapsed() / 1e6;
    std::printf("trim %.3f %lld\n", trimMs, residentKB());
    std::fflush(stdout);
    return 0;
}

} // namespace

int restMemoryChild(int &argc, char **argv, const QString &mode)
{
    QApplication app(argc, argv);
    // The test helpers point the cache at a private folder as the process starts; the parent
    // chose this one, to fill it on one start and read it on the next.
    qputenv("XDG_CACHE_HOME", qgetenv("SNAPDECK_BENCH_CACHE"));
    ImageLoader::setDefaultRoots({qEnvironmentVariable("SNAPDECK_BENCH_ROLL")});
    if (mode == "rest")
        return childRest();
    if (mode == "window")
        return childWindow();
    return 2;
}

void benchRestMemory(const QString &work, Report &report)
{
    const int count = int(std::size(Settings));
    // Photo counts to run, SNAPDECK_BENCH_REST_PHOTOS=40,400 by default.
    QList<int> counts {40, 400};
    if (qEnvironmentVariableIsSet("SNAPDECK_BENCH_REST_PHOTOS")) {
        counts.clear();
        for (const QString &n : qEnvironmentVariable("SNAPDECK_BENCH_REST_PHOTOS").split(','))
            counts << n.toInt();
    }

    // The photo window first: it is the shortest.
    const QString folder = makeWindowFolder(work);
    const QList<QStringList> windows = runAll("window", folder, [&](int s) {
        const QString cache = QString("%1/rest-cache-window-%2").arg(work).arg(s);
        QDir(cache).removeRecursively();
        QDir().mkpath(cache);
        return cache;
    });
    QString viewerWhat;
    double viewer = otherViewerMB(work + "/photo-12mp.jpg", &viewerWhat);
    if (viewer < 0) {
        viewer = OtherViewerMB;
        viewerWhat = "eog, measured on the same photo before (not installed here)";
    }
    for (int s = 0; s < count; ++s) {
        const QStringList &lines = windows.at(s);
        std::printf("window, %s: %s\n", Settings[s].label, qPrintable(lines.join(" | ")));
    }
    for (const char *label : {"12mp", "48mp", "108mp"}) {
        QStringList others;
        for (int s = 0; s < count; ++s) {
            if (s == Shipped)
                continue;
            for (const QString &line : windows.at(s)) {
                const QStringList g = line.split(' ');
                if (g.size() >= 5 && g.at(0) == "window" && g.at(1) == label) {
                    others << QString("%1: %2 MB")
                                      .arg(Settings[s].label)
                                      .arg(mb(g.at(4).toLongLong() - g.at(2).toLongLong()), 0, 'f',
                                           1);
                }
            }
        }
        for (const QString &line : windows.at(Shipped)) {
            const QStringList g = line.split(' ');
            if (g.size() < 5 || g.at(0) != "window" || g.at(1) != label)
                continue;
            const double growth = mb(g.at(4).toLongLong() - g.at(2).toLongLong());
            const QString name = QString(label).replace("mp", " MP");
            report.row(QString("photo window on a %1 photo closed: resident memory over before it "
                               "opened (%2 MB with it open)")
                               .arg(name)
                               .arg(mb(g.at(3).toLongLong()), 0, 'f', 1),
                       growth, "MB", others.join("; "), 0,
                       QString("≤ %1 MB: %2").arg(GoalMB).arg(met(growth <= GoalMB)));
            if (QString(label) == "12mp") {
                const double open = mb(g.at(3).toLongLong());
                report.row("resident memory with a 12 MP photo open (its neighbours decoded "
                           "ahead), offscreen 800×800",
                           open, "MB", viewerWhat + QString(": %1 MB").arg(viewer, 0, 'f', 1),
                           viewer,
                           QString("≤ %1 MB: %2").arg(viewer, 0, 'f', 1).arg(met(open <= viewer)));
            }
        }
    }
    {
        QString lastTrim;
        for (const QString &line : windows.at(Shipped)) {
            const QStringList g = line.split(' ');
            if (g.size() >= 6 && g.at(1) == "108mp")
                lastTrim = g.at(5);
        }
        const QStringList off = fieldsOf(windows.at(Before), "trim");
        if (!lastTrim.isEmpty() && off.size() >= 2) {
            report.row("malloc_trim after the 108 MP photo window closed, on its own thread",
                       lastTrim.toDouble(), "ms",
                       QString("on glibc's own heap (release off), the same moment: %1 ms")
                               .arg(off.at(1).toDouble(), 0, 'f', 2),
                       off.at(1).toDouble(), "–");
        }
    }

    for (int photos : counts) {
        const QString roll = makeRoll(work, photos);
        auto cacheOf = [&](int s) {
            return QString("%1/rest-cache-%2-%3").arg(work).arg(photos).arg(s);
        };
        for (int s = 0; s < count; ++s) {
            QDir(cacheOf(s)).removeRecursively();
            QDir().mkpath(cacheOf(s));
        }
        const QList<QStringList> first = runAll("rest", roll, cacheOf);
        const QList<QStringList> later = runAll("rest", roll, cacheOf);
        QStringList others;
        QStringList otherGaps;
        double shippedFirst = 0, shippedLater = 0, shippedGap = 0, shippedTrim = 0;
        for (int s = 0; s < count; ++s) {
            const QStringList f = fieldsOf(first.at(s), "rest");
            const QStringList l = fieldsOf(later.at(s), "rest");
            require(f.size() >= 8 && l.size() >= 8, "a child gave no reading");
            std::printf("rest %d photos, %s: first start %s, later start %s\n", photos,
                        Settings[s].label, qPrintable(f.join(' ')), qPrintable(l.join(' ')));
            const double a = mb(f.at(3).toLongLong());
            const double b = mb(l.at(3).toLongLong());
            const double gap = f.size() > 8 ? f.at(8).toDouble() : -1;
            if (s == Shipped) {
                shippedFirst = a;
                shippedLater = b;
                shippedGap = gap;
                shippedTrim = f.at(7).toDouble();
            } else {
                otherGaps << QString("%1: %2 ms").arg(Settings[s].label).arg(gap, 0, 'f', 2);
                others << QString("%1: %2 (later %3)")
                                  .arg(Settings[s].label)
                                  .arg(a, 0, 'f', 1)
                                  .arg(b, 0, 'f', 1);
            }
        }
        report.row(QString("at rest %1 s after a first start's thumbnails of %2 photos (12 MP, no "
                           "EXIF thumbnail), resident")
                           .arg(SettleMs / 1000)
                           .arg(photos),
                   shippedFirst, "MB",
                   QString("later start, cache full: %1 MB; %2")
                           .arg(shippedLater, 0, 'f', 1)
                           .arg(others.join("; ")),
                   shippedLater,
                   QString("≤ later + %1 MB: %2")
                           .arg(GoalMB)
                           .arg(met(shippedFirst - shippedLater <= GoalMB)));
        report.row(QString("GUI thread's longest wait for a 64 KB allocation, made over and over "
                           "across the trim after the first start's %1 photos (the trim: %2 ms)")
                           .arg(photos)
                           .arg(shippedTrim, 0, 'f', 2),
                   shippedGap, "ms", otherGaps.join("; "), 0,
                   QString("≤ 2 ms: %1").arg(met(shippedGap <= 2)));
    }
}
