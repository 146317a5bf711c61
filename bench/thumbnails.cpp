// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails.h"

#include "benchsupport.h"
#include "browser/mainwindow.h"
#include "browser/thumbnailicon.h"
#include "imagesource/imageloader.h"
#include "imagesource/thumbnailworkers.h"
#include "testsupport.h"
#include "thumbnails/thumbnailcache.h"
#include "thumbnails/thumbnailpixmapcache.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int RollSize = 40;
constexpr int MemoryRows = 20000;
constexpr int CachedRows = 3000;
constexpr int FirstStartRows = 3000;
// The window a phone's screen gives the browser, in device pixels.
const QSize PhoneWindow(720, 1280);
// Rows a fling covers, 150 logical px a frame; a frame every 16 ms.
constexpr int FlingRows = 1000;
constexpr int FlingStep = 150;
constexpr int FrameMs = 16;
const QSize PhotoSize(4000, 3000);

// What a photo of the roll is, for grouping its figures.
QString kindOf(int i)
{
    const bool progressive = i % 4 == 3;
    const bool exif = i % 3 != 2;
    return exif ? "exif" : progressive ? "progressive" : "baseline";
}

// 160 x 120, as cameras store it: the photo made small.
QByteArray cameraThumbnail(const QByteArray &photo)
{
    QByteArray bytes = photo;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(160, 120));
    return TestSupport::jpegOf(reader.read(), 90);
}

// A camera roll of RollSize 12 MP photos at quality 92: every fourth progressive, every fifth
// stored sideways (orientation 6), two in three with a 160 x 120 EXIF thumbnail. The pixels are
// the same noise in every photo; what differs is what a thumbnail costs. A list of each photo's
// kind sits beside them. Made once and kept in the work folder.
QString makeCameraRoll(const QString &work)
{
    const QString roll = work + "/camera-roll";
    if (QFileInfo::exists(roll + "/.complete"))
        return roll;
    QDir().mkpath(roll);
    const QByteArray baseline = TestSupport::photoLikeJpeg(PhotoSize, false, 92);
    const QByteArray progressive = TestSupport::photoLikeJpeg(PhotoSize, true, 92);
    const QByteArray thumbnail = cameraThumbnail(baseline);
    QFile kinds(roll + "/kinds.txt");
    kinds.open(QIODevice::WriteOnly);
    for (int i = 0; i < RollSize; ++i) {
        const QByteArray &photo = i % 4 == 3 ? progressive : baseline;
        const int orientation = i % 5 == 1 ? 6 : 1;
        const QByteArray file = i % 3 != 2
                ? TestSupport::withExifThumbnail(photo, thumbnail, orientation)
                : TestSupport::withOrientation(photo, orientation);
        const QString name = QString("IMG_%1.jpg").arg(i + 1, 4, 10, QChar('0'));
        TestSupport::writeFile(roll + "/" + name, file);
        kinds.write(QString("%1 %2\n").arg(name, kindOf(i)).toUtf8());
    }
    kinds.close();
    QFile(roll + "/.complete").open(QIODevice::WriteOnly);
    return roll;
}

// MemoryRows names for one 1280 x 960 photo with a 320 x 240 EXIF thumbnail, enough for a
// ratio-2 screen: hard links, so each row is a file of its own to the browser and the cache.
QString makeLargeRoll(const QString &work)
{
    const QString roll = work + "/large-roll";
    if (QFileInfo::exists(roll + "/.complete"))
        return roll;
    QDir().mkpath(roll);
    const QByteArray photo = TestSupport::photoLikeJpeg(QSize(1280, 960), false, 92);
    QByteArray bytes = photo;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(320, 240));
    const QByteArray file
            = TestSupport::withExifThumbnail(photo, TestSupport::jpegOf(reader.read(), 90), 1);
    const QString first = roll + "/IMG_00000.jpg";
    TestSupport::writeFile(first, file);
    for (int i = 1; i < MemoryRows; ++i) {
        const QString name = QString("%1/IMG_%2.jpg").arg(roll).arg(i, 5, 10, QChar('0'));
        if (!QFileInfo::exists(name))
            ::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData());
    }
    QFile(roll + "/.complete").open(QIODevice::WriteOnly);
    return roll;
}

// FirstStartRows names for four 12 MP photos at quality 92, as a camera roll on a new phone: every
// fourth progressive, four in five with a 160 x 120 EXIF thumbnail. Hard links, so each row is a
// file (and a cache entry) of its own while the fixture stays four photos on disk. Made once and
// kept in the work folder.
QString makeFirstStartRoll(const QString &work)
{
    const QString roll = work + "/first-start-roll";
    if (QFileInfo::exists(roll + "/.complete"))
        return roll;
    const QString variants = work + "/first-start-photos";
    QDir(roll).removeRecursively();
    QDir().mkpath(roll);
    QDir().mkpath(variants);
    const QByteArray baseline = TestSupport::photoLikeJpeg(PhotoSize, false, 92);
    const QByteArray progressive = TestSupport::photoLikeJpeg(PhotoSize, true, 92);
    const QByteArray thumbnail = cameraThumbnail(baseline);
    QStringList sources;
    for (int v = 0; v < 4; ++v) {
        const QByteArray &photo = v % 2 ? progressive : baseline;
        sources << QString("%1/photo-%2.jpg").arg(variants).arg(v);
        TestSupport::writeFile(sources.last(),
                               v < 2 ? TestSupport::withExifThumbnail(photo, thumbnail, 1)
                                     : TestSupport::withOrientation(photo, 1));
    }
    for (int i = 0; i < FirstStartRows; ++i) {
        const bool isProgressive = i % 4 == 3;
        const bool exif = i % 5 != 4;
        const QString &source = sources.at((exif ? 0 : 2) + (isProgressive ? 1 : 0));
        const QString name = QString("%1/IMG_%2.jpg").arg(roll).arg(i, 5, 10, QChar('0'));
        ::link(QFile::encodeName(source).constData(), QFile::encodeName(name).constData());
    }
    QFile(roll + "/.complete").open(QIODevice::WriteOnly);
    return roll;
}

// Runs this program as a child in mode over the photos in roll, with its thumbnail cache under
// cacheHome, the given pixel ratio, extra environment and, when cores is given, confined to those
// cores (taskset -c); returns the lines it printed.
QStringList runChild(const QString &mode, const QString &roll, const QString &cacheHome,
                     const QString &work, qreal ratio,
                     const QMap<QString, QString> &extra = QMap<QString, QString>(),
                     const QString &cores = QString())
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_SCALE_FACTOR", QString::number(ratio));
    const QString config = work + "/config-" + QFileInfo(roll).fileName();
    QDir().mkpath(config);
    QFile dirs(config + "/user-dirs.dirs");
    dirs.open(QIODevice::WriteOnly);
    dirs.write("XDG_PICTURES_DIR=\"" + roll.toUtf8() + "\"\n");
    dirs.close();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("SNAPDECK_BENCH_CACHE", cacheHome);
    env.insert("SNAPDECK_BENCH_ROLL", roll);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    QString program = QCoreApplication::applicationFilePath();
    QStringList arguments {"--thumbnail-child", mode};
    if (!cores.isEmpty()) {
        arguments.prepend(program);
        arguments.prepend(cores);
        arguments.prepend("-c");
        program = "taskset";
    }
    // The child's clock starts here, so its figures include its own start-up as a user's do.
    env.insert("SNAPDECK_BENCH_T0", QString::number(QDateTime::currentMSecsSinceEpoch()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    child.waitForFinished(30 * 60 * 1000);
    return QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, int(p * (values.size() - 1) + 0.5)));
}

struct Blocks
{
    QMap<QString, QList<double>> ours; // by kind
    QMap<QString, QList<double>> reference;
    QList<double> all;
    QSize landscape; // a landscape row's thumbnail, in device pixels
};

void collect(const QStringList &lines, Blocks *blocks)
{
    for (const QString &line : lines) {
        const QStringList f = line.split(' ');
        if (f.value(0) == "block" && f.size() == 5) {
            blocks->ours[f.at(2)] << f.at(3).toDouble();
            blocks->reference[f.at(2)] << f.at(4).toDouble();
            blocks->all << f.at(3).toDouble();
        } else if (f.value(0) == "landscape" && f.size() == 3) {
            blocks->landscape = QSize(f.at(1).toInt(), f.at(2).toInt());
        } else {
            std::fprintf(stderr, "child: %s\n", qPrintable(line));
        }
    }
}

QList<QListWidgetItem *> rowsOf(QListWidget *list)
{
    QList<QListWidgetItem *> items;
    for (int row = 0; row < list->count(); ++row)
        items << list->item(row);
    return items;
}

bool hasIcon(const QListWidgetItem *item)
{
    return !item->data(Qt::DecorationRole).value<QIcon>().isNull();
}

// Times every event the application hands out from the event loop itself (not those sent from
// inside another): the stretch of one that holds a marked moment (a delivery) is how long input
// waited behind it.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth > 0)
            return QApplication::notify(receiver, event);
        ++depth;
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        if (marked)
            markedStretches << clock.nsecsElapsed() / 1e6;
        marked = false;
        --depth;
        return result;
    }
    // The event being handled now is one to report.
    void mark() { marked = true; }

    QList<double> markedStretches;

private:
    int depth = 0;
    bool marked = false;
};

// The child's "blocks": the browser over the roll; each thumbnail's decode and arrival are run
// at once instead of after the sequence's delay, and timed as the event loop would be blocked by
// them. For photos without a usable EXIF thumbnail, libjpeg's own decode of the same file at the
// scale the box needs follows as the reference.
int childBlocks()
{
    const QString roll = qEnvironmentVariable("SNAPDECK_BENCH_ROLL");
    QMap<QString, QString> kinds;
    QFile kindsFile(roll + "/kinds.txt");
    kindsFile.open(QIODevice::ReadOnly);
    for (const QByteArray &line : kindsFile.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 2)
            kinds[QString::fromUtf8(f.at(0))] = QString::fromUtf8(f.at(1));
    }

    // The sequence as it runs: its own timers, 500 ms apart, on an event loop otherwise idle.
    auto &stretches = *static_cast<TimingApplication *>(qApp);
    MainWindow window;
    window.resize(800, 480);
    window.show();
    QListWidget *list = TestSupport::listOf(window);
    auto *loader = window.findChild<ImageLoader *>();
    QStringList delivered;
    QObject::connect(loader, &ImageLoader::iconLoaded, &stretches, [&](const QString &path) {
        stretches.mark();
        delivered << path;
    });
    const qreal ratio = window.devicePixelRatioF();
    const QSize box(qCeil(100 * ratio - 0.01), qCeil(100 * ratio - 0.01));
    const int n = scaleFor(PhotoSize, PhotoSize.scaled(box, Qt::KeepAspectRatio));
    const QList<QListWidgetItem *> items = rowsOf(list);
    if (!QTest::qWaitFor([&] { return delivered.size() >= items.size(); },
                         (items.size() + 4) * ImageLoader::IconDelay))
        std::printf("the sequence did not end\n");
    QTest::qWait(50); // the last stretch ends

    for (int i = 0; i < items.size() && i < stretches.markedStretches.size(); ++i) {
        QListWidgetItem *item = items.at(i);
        if (!hasIcon(item)) {
            std::printf("no thumbnail for %s\n", qPrintable(item->text()));
            continue;
        }
        const QString kind = kinds.value(item->text(), "unknown");
        QElapsedTimer clock;
        clock.start();
        QFile f(item->data(PathRole).toString());
        f.open(QIODevice::ReadOnly);
        libjpegDecode(f.readAll(), n);
        const double reference = clock.nsecsElapsed() / 1e6;
        std::printf("block %s %s %.4f %.4f\n", qPrintable(item->text()), qPrintable(kind),
                    stretches.markedStretches.at(i), reference);
    }
    for (QListWidgetItem *item : rowsOf(list)) {
        const QList<QSize> sizes = item->data(Qt::DecorationRole).value<QIcon>().availableSizes();
        if (!sizes.isEmpty() && sizes.first().width() > sizes.first().height()) {
            std::printf("landscape %d %d\n", sizes.first().width(), sizes.first().height());
            break;
        }
    }
    std::fflush(stdout);
    return 0;
}

// The child's "memory": resident memory before and after every row got its thumbnail. The
// sequence is driven faster than its delay, and its own timers are let run out before the last
// reading, so that none of them is counted.
int childMemory()
{
    MainWindow window;
    window.resize(800, 480);
    window.show();
    QCoreApplication::processEvents();
    QListWidget *list = TestSupport::listOf(window);
    auto *loader = window.findChild<ImageLoader *>();
    const QList<QListWidgetItem *> items = rowsOf(list);
    const qint64 before = residentKB();

    QMetaObject::invokeMethod(&window, "startIconLoading");
    int filled = 0;
    while (filled < items.size()) {
        for (int i = 0; i < 500; ++i)
            QMetaObject::invokeMethod(loader, "doLoadIcon");
        list->viewport()->repaint();
        QTest::qWait(ImageLoader::IconDelay + 100);
        while (filled < items.size() && hasIcon(items.at(filled)))
            ++filled;
    }
    QTest::qWait(ImageLoader::IconDelay + 100);
    list->viewport()->repaint();
    QCoreApplication::processEvents();
    const qint64 after = residentKB();
    std::printf("memory %lld %lld %lld %lld %d\n", qint64(items.size()), before, after,
                qint64(loader->pixmapCache()->bytesHeld()), loader->pixmapCache()->fetchCount());
    std::fflush(stdout);
    return 0;
}

// GUI time of each frame of a fling from the top through FlingRows rows: the scroll step, the
// paint it causes and whatever else waits for the event loop by then (thumbnails that arrived
// from the worker meanwhile); between frames the GUI thread sleeps, so all of it lands in a
// frame's timed part.
QList<double> flingFrames(QListWidget *list)
{
    QList<double> frames;
    QScrollBar *bar = list->verticalScrollBar();
    const int end = qMin(bar->maximum(), FlingRows * list->sizeHintForRow(0));
    for (int y = 0; y <= end; y += FlingStep) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(y);
        QCoreApplication::processEvents();
        const double ms = clock.nsecsElapsed() / 1e6;
        frames << ms;
        QThread::msleep(ulong(qMax(1, FrameMs - int(ms))));
    }
    return frames;
}

void printPercentiles(const char *name, QList<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&values](double p) {
        return values.isEmpty() ? 0.0
                                : values.at(qMin(values.size() - 1, int(p * (values.size() - 1))));
    };
    std::printf("%s %.4f %.4f %.4f\n", name, at(0.5), at(0.99),
                values.isEmpty() ? 0 : values.last());
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The rows wholly inside the list's viewport, first to last; (-1, -2) for none.
QPair<int, int> rowsFullyInView(QListWidget *list)
{
    int first = -1;
    int last = -2;
    const int height = list->viewport()->height();
    for (QModelIndex index = list->indexAt(QPoint(0, 0)); index.isValid();
         index = list->model()->index(index.row() + 1, 0)) {
        const QRect rect = list->visualRect(index);
        if (rect.top() >= height)
            break;
        if (rect.top() >= 0 && rect.bottom() < height) {
            if (first < 0)
                first = index.row();
            last = index.row();
        }
    }
    return {first, last};
}

// The shown window as the screen has it, in device pixels. The offscreen platform's grab clips
// its native pixels to the window's logical size (the top-left quarter at ratio 2), so there the
// backing store it flushed to the screen is read instead.
QImage shownWindow(QWidget *window)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QBackingStore *store = window->backingStore();
        QPaintDevice *device = store ? store->paintDevice() : nullptr;
        if (device && device->devType() == QInternal::Image)
            return *static_cast<QImage *>(device);
    }
    return window->screen()->grabWindow(window->winId()).toImage();
}

// Whether the shown window, as the screen has it, shows a painted thumbnail in the square of
// every row wholly in view: an empty square is the list's background throughout, so a few points
// of a grid over its middle that differ from it are a thumbnail (whose bright parts may not).
bool rowsShown(QWidget *window, QListWidget *list)
{
    const QImage image = shownWindow(window);
    if (image.isNull())
        return false;
    const qreal ratio = qreal(image.width()) / window->width();
    const QColor base = list->palette().base().color();
    const auto [first, last] = rowsFullyInView(list);
    if (first < 0)
        return false;
    for (int row = first; row <= last; ++row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const QPoint origin = list->viewport()->mapTo(window, rect.topLeft());
        const int side = rect.height();
        int painted = 0;
        for (int gy = 0; gy < 5; ++gy) {
            for (int gx = 0; gx < 5; ++gx) {
                const QPoint p = origin + QPoint(side * (3 + gx) / 10, side * (3 + gy) / 10);
                const QColor c
                        = image.pixelColor(QPoint(qRound(p.x() * ratio), qRound(p.y() * ratio)));
                if (qAbs(c.red() - base.red()) + qAbs(c.green() - base.green())
                            + qAbs(c.blue() - base.blue())
                    > 6)
                    ++painted;
            }
        }
        if (painted < 5)
            return false;
    }
    return true;
}

// Milliseconds from since (ms since the epoch) until the shown window, grabbed every 10 ms as a
// probe outside the process would, shows every row wholly in view with its thumbnail.
double untilRowsShown(QWidget *window, QListWidget *list, qint64 since)
{
    // Until the list has painted since the call, the screen still shows what it showed before
    // (or nothing yet): a jump's old rows must not count as its new ones.
    struct PaintSeen : QObject
    {
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                seen = true;
            return false;
        }
        bool seen = false;
    } paints;
    list->viewport()->installEventFilter(&paints);
    double ms = -1;
    QEventLoop loop;
    QTimer grabber;
    grabber.setInterval(10);
    QObject::connect(&grabber, &QTimer::timeout, &loop, [&] {
        if (paints.seen && rowsShown(window, list)) {
            ms = double(nowMs() - since);
            loop.quit();
        }
    });
    grabber.start();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    list->viewport()->removeEventFilter(&paints);
    if (ms < 0)
        std::printf("rows in view never all shown\n");
    return ms;
}

// The fling's reference: the same rows in a plain list, every one with a 100 x 75 thumbnail of the
// screen's pixels in memory.
QList<double> plainFlingFrames(QListWidget *list, qreal ratio)
{
    QListWidget plain;
    plain.resize(list->size());
    plain.setIconSize(MainWindow::ThumbnailSize);
    plain.setUniformItemSizes(true);
    QImage pixels
            = TestSupport::markedImage(QSize(qCeil(100 * ratio - 0.01), qCeil(75 * ratio - 0.01)));
    QPixmap thumb = QPixmap::fromImage(pixels);
    thumb.setDevicePixelRatio(ratio);
    const QIcon icon(thumb);
    for (int row = 0; row < list->count(); ++row)
        new QListWidgetItem(icon, list->item(row)->text(), &plain);
    plain.show();
    if (!QTest::qWaitForWindowExposed(&plain))
        std::printf("plain list not shown\n");
    QTest::qWait(200);
    return flingFrames(&plain);
}

// The child's "firststart": the browser's first start over the roll with an empty cache, in a
// phone's window: process start to every row wholly in view shown with its thumbnail, then the
// same after a jump to the end and to the middle; optionally (SNAPDECK_BENCH_FLING=1) a fling from
// the top through FlingRows rows beside a plain QListWidget, and how many photos the workers began
// for rows that were never in view at rest.
int childFirstStart()
{
    const qint64 t0 = qEnvironmentVariable("SNAPDECK_BENCH_T0").toLongLong();
    ThumbnailWorkers::setDefaultCount(qEnvironmentVariableIntValue("SNAPDECK_BENCH_WORKERS"));
    const bool fling = qEnvironmentVariableIntValue("SNAPDECK_BENCH_FLING") == 1;
    const qreal ratio = qApp->devicePixelRatio();
    MainWindow window;
    window.resize((QSizeF(PhoneWindow) / ratio).toSize());
    window.show();
    QListWidget *list = TestSupport::listOf(window);
    ThumbnailWorkers *workers = window.findChild<ImageLoader *>()->workers();
    QStringList made;
    QObject::connect(workers, &ThumbnailWorkers::made, workers,
                     [&made](const QString &path) { made << path; });
    QSet<int> atRest, ahead;
    const auto rest = [&] {
        const auto [first, last] = rowsFullyInView(list);
        const int screen = last - first + 1;
        for (int row = qMax(0, first - screen - 1); row <= last + screen + 1; ++row)
            (row >= first - 1 && row <= last + 1 ? atRest : ahead).insert(row);
        return screen;
    };
    std::printf("workers %d\n", workers->maxRunningCount());
    std::printf("up %.4f\n", untilRowsShown(&window, list, t0));
    std::printf("rows %d\n", rest());
    list->scrollToBottom();
    std::printf("end %.4f\n", untilRowsShown(&window, list, nowMs()));
    rest();
    list->scrollToItem(list->item(list->count() / 2), QAbstractItemView::PositionAtCenter);
    std::printf("middle %.4f\n", untilRowsShown(&window, list, nowMs()));
    rest();
    if (fling) {
        list->scrollToTop();
        QTest::qWait(300);
        printPercentiles("fling", flingFrames(list));
        untilRowsShown(&window, list, nowMs());
        rest();
        if (!QTest::qWaitFor([&] { return workers->queuedCount() + workers->runningCount() == 0; },
                             30000))
            std::printf("workers never idle\n");
        QTest::qWait(300);
        QHash<QString, int> rowOf;
        for (int row = 0; row < list->count(); ++row)
            rowOf.insert(list->item(row)->data(PathRole).toString(), row);
        int unviewed = 0, inAhead = 0;
        for (const QString &path : std::as_const(made)) {
            const int row = rowOf.value(path, -1);
            if (ahead.contains(row))
                ++inAhead;
            else if (!atRest.contains(row))
                ++unviewed;
        }
        std::printf("made %d\n", int(made.size()));
        std::printf("ahead %d\n", inAhead);
        std::printf("unviewed %d\n", unviewed);
        printPercentiles("plainfling", plainFlingFrames(list, ratio));
    }
    std::fflush(stdout);
    return 0;
}

// The child's "visible": a later start over a roll whose thumbnails are all in the cache, on a
// phone's screen: window up to every row in view painted, then the same after a jump to the end
// and to the middle; then a fling, beside a plain QListWidget with the same rows and icons.
int childVisible()
{
    const qint64 t0 = qEnvironmentVariable("SNAPDECK_BENCH_T0").toLongLong();
    const qreal ratio = qApp->devicePixelRatio();
    // Where the time before the window goes: the process's start, up to main(), and the window's
    // construction (discovery included).
    std::printf("startup %.4f\n", double(nowMs() - t0));
    MainWindow window;
    std::printf("constructed %.4f\n", double(nowMs() - t0));
    window.resize((QSizeF(PhoneWindow) / ratio).toSize());
    window.show();
    QListWidget *list = TestSupport::listOf(window);
    // As a user sees it: from the process's start to the shown window with every row wholly in
    // view painted.
    std::printf("up %.4f\n", untilRowsShown(&window, list, t0));
    const auto [first, last] = rowsFullyInView(list);
    std::printf("rows %d\n", last - first + 1);
    list->scrollToBottom();
    std::printf("end %.4f\n", untilRowsShown(&window, list, nowMs()));
    list->scrollToItem(list->item(list->count() / 2), QAbstractItemView::PositionAtCenter);
    std::printf("middle %.4f\n", untilRowsShown(&window, list, nowMs()));

    list->scrollToTop();
    QTest::qWait(200);
    printPercentiles("fling", flingFrames(list));

    printPercentiles("plainfling", plainFlingFrames(list, ratio));
    std::fflush(stdout);
    return 0;
}

// CachedRows names for one 12 MP photo, hard links, each with an entry of its own in the cache at
// both ratios' flavours, as an earlier start would have left them. Made once and kept.
QString makeCachedRoll(const QString &work, const QString &cacheHome, bool withPhotoSize = true)
{
    const QString roll = work + "/cached-roll";
    const QString marker = cacheHome + (withPhotoSize ? "/.complete-sized" : "/.complete");
    if (QFileInfo::exists(roll + "/.complete") && QFileInfo::exists(marker))
        return roll;
    QDir(cacheHome).removeRecursively();
    const QString first = roll + "/IMG_00000.jpg";
    QStringList paths {first};
    for (int i = 1; i < CachedRows; ++i)
        paths << QString("%1/IMG_%2.jpg").arg(roll).arg(i, 5, 10, QChar('0'));
    if (!QFileInfo::exists(roll + "/.complete")) {
        QDir(roll).removeRecursively();
        QDir().mkpath(roll);
        TestSupport::writeFile(first, TestSupport::photoLikeJpeg(PhotoSize, false, 92));
        for (int i = 1; i < CachedRows; ++i)
            ::link(QFile::encodeName(first).constData(),
                   QFile::encodeName(paths.at(i)).constData());
    }
    // Entries are written on a thread of their own, as the browser does.
    std::unique_ptr<QThread> writer(QThread::create([&] {
        ThumbnailCache cache(cacheHome + "/thumbnails");
        // With the photo's size, as the browser writes its entries.
        QImage normal = TestSupport::markedImage(QSize(128, 96));
        QImage large = TestSupport::markedImage(QSize(256, 192));
        for (QImage *entry : {&normal, &large}) {
            if (!withPhotoSize)
                break;
            entry->setText("Thumb::Image::Width", QString::number(PhotoSize.width()));
            entry->setText("Thumb::Image::Height", QString::number(PhotoSize.height()));
        }
        for (const QString &path : std::as_const(paths)) {
            const ThumbnailKeys keys = thumbnailKeys(path);
            cache.store(keys, normal, 100);
            cache.store(keys, large, 200);
        }
    }));
    writer->start();
    writer->wait();
    QFile(roll + "/.complete").open(QIODevice::WriteOnly);
    QFile(marker).open(QIODevice::WriteOnly);
    return roll;
}

} // namespace

int thumbnailChild(int &argc, char **argv, const QString &mode)
{
    TimingApplication app(argc, argv);
    // The test helpers point the cache at a private folder as the process starts; the parent
    // chose this one, to fill it on one start and read it on the next.
    qputenv("XDG_CACHE_HOME", qgetenv("SNAPDECK_BENCH_CACHE"));
    if (mode == "blocks")
        return childBlocks();
    if (mode == "memory")
        return childMemory();
    if (mode == "visible")
        return childVisible();
    if (mode == "firststart")
        return childFirstStart();
    return 2;
}

void benchThumbnails(const QString &workFolder, Report &report)
{
    // Absolute: a relative cache folder in the children's environment would not count, and they
    // would read and write the user's own cache instead.
    const QString work = QDir(workFolder).absolutePath();
    const QString roll = makeCameraRoll(work);
    const auto wipe = [](const QString &folder) { QDir(folder).removeRecursively(); };

    // A first start over FirstStartRows photos with an empty cache, in a phone's window, at both
    // ratios; then the workers' scaling at ratio 2 (every photo decoded there), and the process
    // confined to two cores.
    const QString firstRoll = makeFirstStartRoll(work);
    const QString firstCache = work + "/cache-first-start";
    const auto figuresOf = [](const QStringList &lines) {
        QMap<QString, QList<double>> figures;
        for (const QString &line : lines) {
            QStringList f = line.split(' ');
            const QString key = f.takeFirst();
            for (const QString &v : f)
                figures[key] << v.toDouble();
            if (f.isEmpty())
                std::fprintf(stderr, "child: %s\n", qPrintable(line));
        }
        return figures;
    };
    const auto firstStart = [&](int ratio, const QMap<QString, QString> &env,
                                const QString &cores = QString()) {
        wipe(firstCache);
        return figuresOf(runChild("firststart", firstRoll, firstCache, work, ratio, env, cores));
    };
    // The sequence alone: its 100 ms start, then 500 ms for every row down to the last in view.
    const auto sequenceFor = [](int lastRow) {
        return MainWindow::IconLoadingDelay + (lastRow + 1) * double(ImageLoader::IconDelay);
    };
    for (int ratio : {1, 2}) {
        const auto figures = firstStart(ratio, {{"SNAPDECK_BENCH_FLING", "1"}});
        const int rows = int(figures.value("rows").value(0));
        const int workers = int(figures.value("workers").value(0));
        const QList<QPair<QString, int>> stops {
                {"window up", rows - 1},
                {"jump to the end", FirstStartRows - 1},
                {"jump to the middle", FirstStartRows / 2 + rows / 2}};
        const char *keys[] = {"up", "end", "middle"};
        for (int i = 0; i < 3; ++i) {
            const double sequence = sequenceFor(stops.at(i).second);
            report.row(QString("first start, %1 photos, ratio %2, %3 workers: %4 to every row in "
                               "view shown")
                               .arg(FirstStartRows)
                               .arg(ratio)
                               .arg(workers)
                               .arg(stops.at(i).first),
                       figures.value(keys[i]).value(0), "ms",
                       QString("the sequence alone: %1 ms").arg(sequence, 0, 'f', 0), sequence,
                       "≤ 300 ms");
        }
        const double ours = figures.value("fling").value(1);
        const double plain = figures.value("plainfling").value(1);
        report.row(QString("first start, ratio %1: fling frame GUI time (p99)").arg(ratio), ours,
                   "ms", QString("plain QListWidget: %1 ms").arg(plain, 0, 'f', 2), plain,
                   QString("≤ %1 ms").arg(1.1 * plain + 0.5, 0, 'f', 2));
        report.row(QString("first start, ratio %1: photos begun for rows never in view at rest")
                           .arg(ratio),
                   figures.value("unviewed").value(0), "photos",
                   QString("begun in all: %1, for the screen ahead of a rest: %2")
                           .arg(figures.value("made").value(0))
                           .arg(figures.value("ahead").value(0)),
                   figures.value("made").value(0), QString("≤ %1 (two screens)").arg(2 * rows));
    }
    QMap<int, double> scaling;
    for (int count = 1; count <= 4; ++count) {
        const auto figures = firstStart(2, {{"SNAPDECK_BENCH_WORKERS", QString::number(count)}});
        scaling[count] = figures.value("end").value(0);
        report.row(QString("first start, ratio 2, %1 worker%2: jump to the end to every row shown")
                           .arg(count)
                           .arg(count > 1 ? "s" : ""),
                   scaling[count], "ms",
                   count > 1 ? QString("1 worker: %1 ms").arg(scaling[1], 0, 'f', 1) : "–",
                   count > 1 ? scaling[1] : 0, "≤ 300 ms");
    }
    for (int ratio : {1, 2}) {
        const auto figures = firstStart(ratio, {}, twoCores());
        report.row(QString("first start, ratio %1, confined to 2 cores (%2 worker): window up to "
                           "every row shown")
                           .arg(ratio)
                           .arg(figures.value("workers").value(0)),
                   figures.value("up").value(0), "ms",
                   QString("jump to the end: %1 ms, to the middle: %2 ms")
                           .arg(figures.value("end").value(0))
                           .arg(figures.value("middle").value(0)),
                   figures.value("end").value(0), "≤ 300 ms");
    }

    // First starts at ratio 1 and 2, each with an empty cache, then later starts on the filled
    // cache: the event-loop stretch each delivery falls in, the sequence running on its timers.
    const auto stretchRows = [&report](const QString &what, const Blocks &blocks) {
        const double reference = percentile(blocks.reference.value("baseline"), 0.5);
        const QString ref = QString("libjpeg decode at 1/8: %1 ms").arg(reference, 0, 'f', 2);
        report.row(what + " (p90)", percentile(blocks.all, 0.9), "ms", ref, reference, "≤ 2 ms");
        report.row(what + " (worst)", percentile(blocks.all, 1.0), "ms", ref, reference, "≤ 4 ms");
    };
    for (int ratio : {1, 2}) {
        const QString cache = work + QString("/cache-ratio%1").arg(ratio);
        Blocks first, later;
        for (int run = 0; run < 2; ++run) {
            wipe(cache);
            collect(runChild("blocks", roll, cache, work, ratio), &first);
        }
        for (int run = 0; run < 2; ++run)
            collect(runChild("blocks", roll, cache, work, ratio), &later);
        stretchRows(
                QString("delivery stretch, first start, ratio %1, 12 MP camera roll").arg(ratio),
                first);
        stretchRows(QString("delivery stretch, later start, ratio %1").arg(ratio), later);
        if (ratio == 2)
            report.row("thumbnail long side at ratio 2",
                       qMax(later.landscape.width(), later.landscape.height()), "device px",
                       "logical size: 100 px", 100, "200 device px");
    }

    // A later start over CachedRows photos whose thumbnails are all in the cache, in a phone's
    // window (720 x 1280 device pixels), measured from the process's start.
    const QString cachedHome = work + "/cache-cached-roll";
    const QString cached = makeCachedRoll(work, cachedHome);
    // The same entries without the photo's size, as other programs write them: each hit then
    // reads the photo's head as well.
    const QString unsizedHome = work + "/cache-cached-roll-unsized";
    makeCachedRoll(work, unsizedHome, false);
    for (int ratio : {2, 1}) {
        const auto unsized = figuresOf(runChild("visible", cached, unsizedHome, work, ratio));
        const auto figures = figuresOf(runChild("visible", cached, cachedHome, work, ratio));
        report.row(QString("later start, ratio %1, entries with the photo's size: window up to "
                           "every row shown")
                           .arg(ratio),
                   figures.value("up").value(0), "ms",
                   QString("entries without it: %1 ms").arg(unsized.value("up").value(0)),
                   unsized.value("up").value(0), "≤ 150 ms");
        report.row(QString("later start, ratio %1: process start to the window constructed")
                           .arg(ratio),
                   figures.value("constructed").value(0), "ms",
                   QString("process start to main(): %1 ms").arg(figures.value("startup").value(0)),
                   figures.value("startup").value(0), "–");
        const int rows = int(figures.value("rows").value(0));
        // What the sequence alone takes to fill them: its start-up delay, then 500 ms a row.
        const double sequence = MainWindow::IconLoadingDelay + rows * ImageLoader::IconDelay;
        const QString ref
                = QString("the sequence alone for %1 rows: %2 ms").arg(rows).arg(sequence);
        for (const char *when : {"up", "end", "middle"}) {
            const QString what = QString(when) == "up" ? "window up"
                    : QString(when) == "end"           ? "jump to the end"
                                                       : "jump to the middle";
            report.row(QString("later start, %1 photos all cached, ratio %2: %3 to every row in "
                               "view shown")
                               .arg(CachedRows)
                               .arg(ratio)
                               .arg(what),
                       figures.value(when).value(0), "ms", ref, sequence, "≤ 150 ms");
        }
        if (ratio == 2) {
            const double ours = figures.value("fling").value(1);
            const double plain = figures.value("plainfling").value(1);
            report.row(QString("fling, %1 px a frame over %2 rows, ratio 2: GUI time per frame "
                               "(p99)")
                               .arg(FlingStep)
                               .arg(FlingRows),
                       ours, "ms",
                       QString("plain QListWidget, same rows and icon size: %1 ms")
                               .arg(plain, 0, 'f', 2),
                       plain, "≤ 1.1 ×");
        }
    }

    // Memory per thumbnailed row, many rows, ratio 2.
    const QString large = makeLargeRoll(work);
    const QString cache3 = work + "/cache-memory";
    wipe(cache3);
    const QStringList memory = runChild("memory", large, cache3, work, 2);
    for (const QString &line : memory) {
        const QStringList f = line.split(' ');
        if (f.value(0) != "memory" || f.size() != 6) {
            std::fprintf(stderr, "child: %s\n", qPrintable(line));
            continue;
        }
        const double rows = f.at(1).toDouble();
        const double perRow = (f.at(3).toDouble() - f.at(2).toDouble()) * 1024 / rows;
        report.row(QString("memory per thumbnailed row, %1 rows, ratio 2 (icon pixels held: %2 KB)")
                           .arg(f.at(1))
                           .arg(f.at(4).toLongLong() / 1024),
                   perRow, "bytes", "a 200×150 pixmap: 120000 bytes", 120000, "≤ 4096 bytes");
    }
}
