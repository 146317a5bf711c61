// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "browser/photonavigator.h"
#include "decode/coefficientcache.h"
#include "decode/inputlimits.h"
#include "decode/mappedimage.h"
#include "decode/memoryrelease.h"
#include "decode/photoreader.h"
#include "decode/regiondecoder.h"
#include "files/filereading.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#    define SNAPDECK_ASAN 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
#        define SNAPDECK_ASAN 1
#    endif
#endif
#ifdef SNAPDECK_ASAN
// The sanitizer's runtime has it; its header is not always installed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#    include <malloc.h>
#endif
#ifdef Q_OS_UNIX
#    include <sys/mman.h>
#    include <unistd.h>
#endif

using namespace TestSupport;

namespace {

// Bytes allocated and not freed yet, whichever allocator the build has; -1 when none can say.
qint64 liveHeapBytes()
{
#ifdef SNAPDECK_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

qint64 residentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Whether any of bytes from address is still mapped into the process.
bool isMapped(const void *address, qsizetype bytes)
{
#ifdef Q_OS_UNIX
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr start = quintptr(address) & ~(page - 1);
    const quintptr end = quintptr(address) + quintptr(bytes);
    for (quintptr at = start; at < end; at += page) {
        unsigned char resident = 0;
        // mincore refuses a page that is not mapped (ENOMEM).
        if (mincore(reinterpret_cast<void *>(at), page, &resident) == 0)
            return true;
    }
#else
    Q_UNUSED(address);
    Q_UNUSED(bytes);
#endif
    return false;
}

} // namespace

class tst_MemoryRelease : public QObject
{
    Q_OBJECT

private slots:
    void workEndingTogetherTrimsOnce();
    void longWorkTrimsOnceItEnds();
    void thumbnailDecodesLeaveNoMemory();
    void photoWindowLeavesNoPixels_data();
    void photoWindowLeavesNoPixels();
    void partsInViewGoBackOnceFreed_data();
    void partsInViewGoBackOnceFreed();
};

void tst_MemoryRelease::workEndingTogetherTrimsOnce()
{
    // Left over from earlier tests in this process.
    QTest::qWait(MemoryRelease::QuietMs * 2);
    const int before = MemoryRelease::trimCount();
    for (int i = 0; i < 5; ++i)
        releaseFreedMemory();
    QTRY_COMPARE(MemoryRelease::trimCount(), before + 1);
    // Nothing ended since: no second trim follows (no event to wait for; the quiet time twice).
    QTest::qWait(MemoryRelease::QuietMs * 2);
    QCOMPARE(MemoryRelease::trimCount(), before + 1);
}

void tst_MemoryRelease::longWorkTrimsOnceItEnds()
{
    QTest::qWait(MemoryRelease::QuietMs * 2);
    const int before = MemoryRelease::trimCount();
    // Work ending more often than the quiet time, as a long run of thumbnails does: no trim holds
    // the heap's lock while it goes on (no event to wait for; the quiet time three times).
    QTimer ends;
    ends.setInterval(MemoryRelease::QuietMs / 3);
    connect(&ends, &QTimer::timeout, this, [] { releaseFreedMemory(); });
    ends.start();
    releaseFreedMemory();
    QTest::qWait(MemoryRelease::QuietMs * 3);
    QCOMPARE(MemoryRelease::trimCount(), before);
    // Once it ends, one trim gives back what it freed.
    ends.stop();
    QTRY_COMPARE(MemoryRelease::trimCount(), before + 1);
}

void tst_MemoryRelease::thumbnailDecodesLeaveNoMemory()
{
    if (qEnvironmentVariableIsSet("SNAPDECK_TESTS_EMULATED"))
        QSKIP("under an emulator, resident memory counts the emulator's code cache as well");
#ifdef SNAPDECK_ASAN
    QSKIP("the sanitizer's allocator keeps freed memory in a quarantine of its own");
#endif
    if (!MemoryRelease::trimsWhenIdle()
        || !(MemoryRelease::sharesOneArena() || MemoryRelease::mapsBigBuffers()))
        QSKIP("SNAPDECK_MEMORY_RELEASE turned the release off");
    // Photos of different sizes, as a camera roll's files are: each bigger one freed would raise
    // glibc's own thresholds, and the next file's bytes would stay at the top of a worker's heap.
    QTemporaryDir folder;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths << folder.filePath(QString("%1.jpg").arg(i));
        QVERIFY(writeFile(paths.last(),
                          photoLikeJpeg(QSize(2400 + 400 * i, 1800 + 300 * i), i == 3, 92)));
    }
    // What making the photos freed goes back first, so that it cannot hide what the decodes keep.
    const int settled = MemoryRelease::trimCount();
    releaseFreedMemory();
    QTRY_VERIFY(MemoryRelease::trimCount() > settled);
    const qint64 before = residentBytes();
    QVERIFY(before > 0);
    // Each worker thumbnails every photo in turn, as the sequence's and the workers' threads do.
    std::vector<std::unique_ptr<QThread>> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back(QThread::create([paths, w] {
            for (int i = 0; i < paths.size(); ++i) {
                const QByteArray bytes
                        = readRegularFile(paths.at((i + w) % paths.size()), Limits::MaxFileSize);
                decodeScaled(bytes, QSize(200, 200));
            }
        }));
        workers.back()->start();
    }
    for (const auto &worker : workers)
        QVERIFY(worker->wait(60000));
    const qint64 done = residentBytes();
    const int trims = MemoryRelease::trimCount();
    releaseFreedMemory();
    QTRY_VERIFY(MemoryRelease::trimCount() > trims);
    const qint64 after = residentBytes();
    qInfo("resident: %lld KB before, %lld KB when done, %lld KB after the release", before / 1024,
          done / 1024, after / 1024);
    QVERIFY2(after - before < 4 * 1024 * 1024,
             qPrintable(QString("%1 KB more resident").arg((after - before) / 1024)));
}

void tst_MemoryRelease::photoWindowLeavesNoPixels_data()
{
    QTest::addColumn<bool>("waitForDecodes");
    QTest::newRow("closed once decoded, the photos ahead too") << true;
    QTest::newRow("closed while its decodes run") << false;
}

void tst_MemoryRelease::photoWindowLeavesNoPixels()
{
    QFETCH(bool, waitForDecodes);
    if (liveHeapBytes() < 0)
        QSKIP("this C library does not say how much is allocated");
    PicturesFolder pictures;
    QVERIFY(pictures.isValid());
    const QByteArray photo = photoLikeJpeg(QSize(2400, 1800), false, 85);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        QVERIFY(writeFile(pictures.filePath(name), photo));
    MainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget *list = listOf(window);
    QTRY_VERIFY_WITH_TIMEOUT(
            [list] {
                for (int row = 0; row < list->count(); ++row) {
                    if (list->item(row)->data(Qt::DecorationRole).isNull())
                        return false;
                }
                return list->count() == 3;
            }(),
            20000);

    // Opens the middle photo; returns how much more is allocated with it shown and its
    // neighbours decoded ahead.
    auto openAndClose = [&](bool wait) -> qint64 {
        list->setCurrentRow(1);
        QMetaObject::invokeMethod(&window, "openCurrentItem");
        if (!QTest::qWaitFor([&window] { return imageWindows(window).size() == 1; }))
            return -2;
        QPointer<QMainWindow> image = imageWindows(window).first();
        auto *navigator = image->findChild<PhotoNavigator *>();
        qint64 open = 0;
        if (wait) {
            if (!QTest::qWaitFor(
                        [navigator] {
                            return navigator->isShownDecoded() && navigator->isAheadReady();
                        },
                        20000))
                return -3;
            open = liveHeapBytes();
        }
        image->close();
        if (!QTest::qWaitFor([&image] { return image.isNull(); }))
            return -1;
        return open;
    };
    // The first window also makes what every later one shares (fonts, style, menu bar).
    const qint64 first = openAndClose(true);
    QVERIFY2(first >= 0, qPrintable(QString::number(first)));
    QTest::qWait(200);
    const qint64 before = liveHeapBytes();
    const qint64 open = openAndClose(waitForDecodes);
    QVERIFY(open >= 0);
    // Three fitted decodes of 2400 x 1800 in a window of 800 x 600, and the photo's bytes.
    constexpr qint64 OnePhoto = 700 * 525 * 4;
    if (waitForDecodes)
        QVERIFY2(open - before > 2 * OnePhoto,
                 qPrintable(QString("only %1 KB more with the photo open")
                                    .arg((open - before) / 1024)));
    // Decodes still running when it closed end unseen, and what they made goes with them.
    QTRY_VERIFY2_WITH_TIMEOUT(liveHeapBytes() - before < OnePhoto / 2,
                              qPrintable(QString("%1 KB more allocated than before it opened")
                                                 .arg((liveHeapBytes() - before) / 1024)),
                              20000);
}

void tst_MemoryRelease::partsInViewGoBackOnceFreed_data()
{
    QTest::addColumn<QString>("made");
    QTest::newRow("from a progressive photo's kept coefficients") << "kept";
    QTest::newRow("from a baseline photo") << "baseline";
    QTest::newRow("asked for, grey with odd rows") << "grey";
}

void tst_MemoryRelease::partsInViewGoBackOnceFreed()
{
    QFETCH(QString, made);
#ifndef Q_OS_UNIX
    QSKIP("mappings are read with mincore");
#endif
    // The C library's threshold for mapping a buffer on its own climbs to the biggest it has
    // freed, as a pan at 100 % makes it: parts smaller than that came from the heap and stayed.
    std::free(std::malloc(32 * 1024 * 1024));
    const QRect region(100, 100, 1200, 900); // 4.3 MB of pixels at one to one
    QImage part;
    if (made == "kept") {
        CoefficientCache cache;
        part = cache.decodeRegion(photoLikeJpeg(QSize(1600, 1200), true), region, region.size());
        QCOMPARE(part.size(), region.size());
    } else if (made == "baseline") {
        part = decodeJpegRegion(photoLikeJpeg(QSize(1600, 1200), false), region, region.size());
        QCOMPARE(part.size(), region.size());
    } else {
        part = imageWithOwnMapping(QSize(1601, 900), QImage::Format_Grayscale8);
        QCOMPARE(part.format(), QImage::Format_Grayscale8);
        QCOMPARE(part.bytesPerLine(), QImage(part.size(), part.format()).bytesPerLine());
        part.fill(200);
        QCOMPARE(part.pixelColor(1600, 899), QColor(200, 200, 200));
    }
    QVERIFY(!part.isNull());
    const uchar *pixels = part.constBits();
    const qsizetype bytes = part.sizeInBytes();
    QImage copy = part;
    part = QImage();
    QVERIFY(isMapped(pixels, bytes)); // the copy still shows them
    copy = QImage();
    QVERIFY2(!isMapped(pixels, bytes), "the part's pixels are still mapped once freed");
}

QTEST_MAIN(tst_MemoryRelease)
#include "tst_memoryrelease.moc"
