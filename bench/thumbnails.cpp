// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "thumbnails.h"

#include "benchsupport.h"
#include "browser/mainwindow.h"
#include "browser/thumbnailicon.h"
#include "imagesource/imageloader.h"
#include "testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <QTextStream>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int RollSize = 40;
constexpr int MemoryRows = 20000;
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

// Runs this program as a child in mode over the photos in roll, with its thumbnail cache under
// cacheHome and the given pixel ratio; returns the lines it printed.
QStringList runChild(const QString &mode, const QString &roll, const QString &cacheHome,
                     const QString &work, qreal ratio)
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
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--thumbnail-child", mode});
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

    MainWindow window;
    window.resize(800, 480);
    window.show();
    QCoreApplication::processEvents();
    QListWidget *list = TestSupport::listOf(window);
    auto *loader = window.findChild<ImageLoader *>();
    QMetaObject::invokeMethod(&window, "startIconLoading"); // the start-up timer, now
    const qreal ratio = window.devicePixelRatioF();
    const QSize box(qCeil(100 * ratio - 0.01), qCeil(100 * ratio - 0.01));
    const int n = scaleFor(PhotoSize, PhotoSize.scaled(box, Qt::KeepAspectRatio));

    for (QListWidgetItem *item : rowsOf(list)) {
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(loader, "doLoadIcon");
        const double ms = clock.nsecsElapsed() / 1e6;
        if (!hasIcon(item)) {
            std::printf("no thumbnail for %s\n", qPrintable(item->text()));
            continue;
        }
        double reference = 0;
        const QString kind = kinds.value(item->text(), "unknown");
        clock.restart();
        QFile f(item->data(PathRole).toString());
        f.open(QIODevice::ReadOnly);
        libjpegDecode(f.readAll(), n);
        reference = clock.nsecsElapsed() / 1e6;
        std::printf("block %s %s %.4f %.4f\n", qPrintable(item->text()), qPrintable(kind), ms,
                    reference);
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

} // namespace

int thumbnailChild(const QString &mode)
{
    // The test helpers point the cache at a private folder as the process starts; the parent
    // chose this one, to fill it on one start and read it on the next.
    qputenv("XDG_CACHE_HOME", qgetenv("SNAPDECK_BENCH_CACHE"));
    if (mode == "blocks")
        return childBlocks();
    if (mode == "memory")
        return childMemory();
    return 2;
}

void benchThumbnails(const QString &work, Report &report)
{
    const QString roll = makeCameraRoll(work);
    const auto wipe = [](const QString &folder) { QDir(folder).removeRecursively(); };

    // First starts at ratio 1, each with an empty cache.
    Blocks first;
    const QString cache1 = work + "/cache-ratio1";
    for (int run = 0; run < 3; ++run) {
        wipe(cache1);
        collect(runChild("blocks", roll, cache1, work, 1), &first);
    }
    const double exif = percentile(first.ours.value("exif"), 0.5);
    report.row("thumbnail block, first start, ratio 1, photo with EXIF thumbnail (median)", exif,
               "ms",
               QString("libjpeg decode at 1/8: %1 ms")
                       .arg(percentile(first.reference.value("exif"), 0.5), 0, 'f', 2),
               percentile(first.reference.value("exif"), 0.5), "≤ 1 ms");
    for (const QString kind : {"baseline", "progressive"}) {
        const double ours = percentile(first.ours.value(kind), 0.5);
        const double ref = percentile(first.reference.value(kind), 0.5);
        report.row(QString("thumbnail block, first start, ratio 1, 12 MP %1, no EXIF thumbnail "
                           "(median, cache write included)")
                           .arg(kind),
                   ours, "ms",
                   QString("libjpeg at 1/8%1: %2 ms")
                           .arg(kind == "progressive" ? ", all scans" : "")
                           .arg(ref, 0, 'f', 2),
                   ref, kind == "progressive" ? "≤ 0.15 ×" : "≤ 1.05 ×");
    }

    // Later starts, the cache filled by the first.
    const double firstP90 = percentile(first.all, 0.9);
    Blocks later1;
    for (int run = 0; run < 3; ++run)
        collect(runChild("blocks", roll, cache1, work, 1), &later1);
    report.row("thumbnail block, later start, ratio 1 (p90)", percentile(later1.all, 0.9), "ms",
               QString("first start p90: %1 ms").arg(firstP90, 0, 'f', 2), firstP90, "≤ 2 ms");

    const QString cache2 = work + "/cache-ratio2";
    wipe(cache2);
    Blocks first2;
    collect(runChild("blocks", roll, cache2, work, 2), &first2);
    Blocks later2;
    for (int run = 0; run < 3; ++run)
        collect(runChild("blocks", roll, cache2, work, 2), &later2);
    const double first2P90 = percentile(first2.all, 0.9);
    report.row("thumbnail block, later start, ratio 2 (p90)", percentile(later2.all, 0.9), "ms",
               QString("first start p90: %1 ms").arg(first2P90, 0, 'f', 2), first2P90, "≤ 2 ms");
    report.row("thumbnail long side at ratio 2",
               qMax(later2.landscape.width(), later2.landscape.height()), "device px",
               "logical size: 100 px", 100, "200 device px");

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
