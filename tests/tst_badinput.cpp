// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "browser/photolist.h"
#include "decode/inputlimits.h"
#include "decode/jpegscan.h"
#include "decode/photoreader.h"
#include "decode/pngchunks.h"
#include "files/filereading.h"
#include "imagesource/discovery.h"
#include "imagesource/imageloader.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QListWidget>
#include <QMainWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <QScopeGuard>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryIsMeasurable = false; // the sanitizer's shadow memory swamps the figure
#else
constexpr bool MemoryIsMeasurable = true;
#endif

// The decoder's working memory may reach its ceiling; the process around it gets this much more.
constexpr qint64 MemoryAllowanceMB = 384 + 256;

// Peak resident memory since the last resetPeakMemory(), in MB.
qint64 peakMemoryMB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc report a size of 0, which makes atEnd() true before the first line, so the
    // whole file is read at once and then split.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "VmHWM:   204800 kB": dropping the six characters of the key and
        // taking the first word leaves 204800, which is 200 MB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    // Without a figure, -1 never raises the worst peak in decodeBoth and stays under the
    // allowance, so the decode checks run on where /proc does not tell.
    return -1;
}

// Writing 5 to clear_refs sets the kernel's peak back to what is resident now, not to zero, so
// whatever the process already holds still counts in the next figure.
void resetPeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Worst figures per kind of input, printed at the end for the record.
struct Worst
{
    int cases = 0;
    qint64 ms = 0;
    qint64 mb = 0;
};
// Filled by decodeBoth under the kind it is given and printed by cleanupTestCase. Using a new kind
// adds its entry, starting from zeros.
QMap<QString, Worst> worst;

// Decodes path as every customer does (thumbnail, window size, the photo window's fitted and
// region decodes) and returns whether the first two gave an image; records time and memory under
// kind.
bool decodeBoth(const QString &kind, const QString &path, bool *anyImage = nullptr)
{
    // Each call starts its own measurement, so the peak checked below belongs to this path and not
    // to a larger photo decoded earlier.
    resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    const QPixmap thumb = ImageLoader::loadScaled(path, QSize(100, 100));
    const QPixmap full = ImageLoader::loadScaled(path, QSize(800, 480));

    // And as the photo window does: fitted at a phone's device pixels, then the middle of it at
    // 100 %, which is a region decode wherever the photo is larger than that.
    const QByteArray bytes = readRegularFile(path, Limits::MaxFileSize);
    const FittedPhoto fitted = decodeFitted(bytes, QSize(1440, 2800));
    // QVERIFY returns without a value on failure, which a function returning bool cannot do.
    // qVerify is called directly instead: a failure is recorded against the running test, and the
    // rest of this function still runs.
    QTest::qVerify(fitted.image.isNull() == full.isNull(), "fitted.image.isNull() == full.isNull()",
                   qPrintable(path + ": the photo window and the browser disagree"), __FILE__,
                   __LINE__);
    if (!fitted.size.isEmpty()) {
        // The region is at most 1600x960 and never larger than the photo. For 4000x3000 it is
        // 1600x960 with its top left at (1200, 1020); for 640x480 it is the whole photo.
        QRect middle(QPoint(0, 0), QSize(1600, 960).boundedTo(fitted.size));
        middle.moveCenter(QRect(QPoint(0, 0), fitted.size).center());
        const QImage region = decodeRegion(bytes, middle, middle.size());
        // The size can be known while the pixels cannot be decoded, so no region at all is
        // accepted. One that does come back must have exactly the size asked for.
        QTest::qVerify(region.isNull() || region.size() == middle.size(),
                       "region.isNull() || region.size() == middle.size()", qPrintable(path),
                       __FILE__, __LINE__);
    }
    // The figures are recorded before the limit is checked, so a case that breaks the limit still
    // shows up in the table at the end. The time covers the thumbnail, the window size, reading
    // the file, and the fitted and region decodes together.
    Worst &w = worst[kind];
    ++w.cases;
    w.ms = qMax(w.ms, clock.elapsed());
    w.mb = qMax(w.mb, peakMemoryMB());
    if (MemoryIsMeasurable) {
        const QByteArray what
                = path.toLocal8Bit() + ": peak " + QByteArray::number(peakMemoryMB()) + " MB";
        QTest::qVerify(peakMemoryMB() <= MemoryAllowanceMB, "peakMemoryMB() <= MemoryAllowanceMB",
                       what.constData(), __FILE__, __LINE__);
    }
    if (anyImage)
        *anyImage = !thumb.isNull() || !full.isNull();
    // A thumbnail outside its 100x100 box counts as a failure even when both images are there.
    // anyImage is set before this, so it still tells that something was decoded.
    if (!thumb.isNull() && (thumb.width() > 100 || thumb.height() > 100))
        return false;
    return !thumb.isNull() && !full.isNull();
}

} // namespace

// QTest runs initTestCase first, then each test once per row of its _data slot, and
// cleanupTestCase last. The data slots build their rows from baseline and progressive, so those
// have to be made in initTestCase.
class tst_BadInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void scanCountFindsEveryScan_data();
    void scanCountFindsEveryScan();
    void headerReadersStopWhereTheDecoderSkips_data();
    void headerReadersStopWhereTheDecoderSkips();
    void pngEndRules_data();
    void pngEndRules();

    void hostileDataIsAFailedDecode_data();
    void hostileDataIsAFailedDecode();
    void damagedPhotosDecodeOrFailCleanly_data();
    void damagedPhotosDecodeOrFailCleanly();
    void largeRealPhotosStillDecode_data();
    void largeRealPhotosStillDecode();
    void sampleFilesDecodeOrFailCleanly();
    void photosOfOtherFormatsUnderAJpegName_data();
    void photosOfOtherFormatsUnderAJpegName();

    void specialFilesAreNeitherListedNorOpened();
    void unreadableFolderIsSkipped();
    void browserGetsThroughAFolderOfBadFiles();

private:
    // Shared by the tests, which write their rows to a fixed name in it, each row over the one
    // before.
    QTemporaryDir dir;
    QByteArray progressive;
    QByteArray baseline;
};

void tst_BadInput::initTestCase()
{
    QVERIFY(dir.isValid());
    progressive = photoLikeJpeg(QSize(64, 64), true);
    baseline = photoLikeJpeg(QSize(64, 64), false);
    // The scan rows further down count from the progressive file's own number of scans, and the
    // header rows expect exactly one scan in the baseline file. Both are settled here, before
    // those rows are built.
    QVERIFY(jpegScanCount(progressive) > 1);
    QCOMPARE(jpegScanCount(baseline), 1);
}

void tst_BadInput::cleanupTestCase()
{
    for (auto it = worst.cbegin(); it != worst.cend(); ++it) {
        qInfo("%-28s %3d cases, worst %5lld ms, peak %4lld MB", qPrintable(it.key()), it->cases,
              it->ms, it->mb);
    }
}

void tst_BadInput::scanCountFindsEveryScan_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("scans");
    const QByteArray prog = photoLikeJpeg(QSize(64, 64), true);
    const int progScans = jpegScanCount(prog);
    QTest::newRow("baseline") << photoLikeJpeg(QSize(64, 64), false) << 1;
    // Repeating to 50 means the first scan stands there 50 times, which is 49 more than before. A
    // file with 10 scans comes out with 59.
    QTest::newRow("progressive, repeated to 50") << withRepeatedScan(prog, 50) << progScans + 49;
    QTest::newRow("not a JPEG") << QByteArray("GIF89a........") << 0;
    QTest::newRow("SOI only") << QByteArray("\xff\xd8", 2) << 0;
    // A segment length takes two bytes and only the first is there. The size is passed to
    // QByteArray because the data holds a zero byte, at which a plain string would end.
    QTest::newRow("cut inside a segment length") << QByteArray("\xff\xd8\xff\xe0\x00", 5) << 0;
    // The end-of-image marker ff d9 comes first, so the ff da after it is not counted.
    QTest::newRow("scan marker past the end of image")
            << QByteArray("\xff\xd8\xff\xd9\xff\xda\x00\x02", 8) << 0;
    // The extra ff before the first ff da is fill. In the scan's data, ff 00 is a stuffed byte and
    // ff d0 a restart marker, and neither ends the scan. The second ff da does, which makes two
    // scans.
    QTest::newRow("fill bytes and stuffing") << QByteArray(
            "\xff\xd8\xff\xff\xda\x00\x02\x12\xff\x00\x34\xff\xd0\x56\xff\xda\x00\x02", 18)
                                             << 2;
}

void tst_BadInput::scanCountFindsEveryScan()
{
    QFETCH(QByteArray, data);
    QFETCH(int, scans);
    QCOMPARE(jpegScanCount(data), scans);
}

void tst_BadInput::headerReadersStopWhereTheDecoderSkips_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("frame"); // invalid: the header chain gives none
    QTest::addColumn<int>("scans");
    // The start-of-image marker is two bytes long, so the insertion at offset 2 lands right before
    // the first segment. It works on a copy, which leaves baseline as it was for the other rows.
    auto afterSoi = [this](const QByteArray &inserted) {
        return QByteArray(baseline).insert(2, inserted);
    };
    const qsizetype frame = baseline.indexOf("\xff\xc0");
    QVERIFY(frame > 0);
    QTest::newRow("plain") << baseline << QSize(64, 64) << 1;
    QTest::newRow("fill bytes before a marker") << afterSoi("\xff\xff") << QSize(64, 64) << 1;
    QTest::newRow("restart marker between segments") << afterSoi("\xff\xd0") << QSize(64, 64) << 1;
    // The decoder skips what is no marker; the header readers do not guess across it, but the scan
    // count must still see every scan the decoder will decode.
    QTest::newRow("stray bytes between segments") << afterSoi("ab") << QSize() << 1;
    // A segment length counts its own two bytes, so 1 is impossible and gives no place to go on
    // from.
    QTest::newRow("segment length below 2")
            << afterSoi(QByteArray("\xff\xe0\x00\x01", 4)) << QSize() << 1;
    // From its marker on, the frame header has two bytes of marker, two of length, one of
    // precision, two of height and two of width. Eight bytes end in the middle of the width; the
    // nine of the next row are just enough to read 64x64.
    QTest::newRow("cut inside the frame header") << baseline.left(frame + 8) << QSize() << 0;
    QTest::newRow("cut right after the frame header's sizes")
            << baseline.left(frame + 9) << QSize(64, 64) << 0;
}

void tst_BadInput::headerReadersStopWhereTheDecoderSkips()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, frame);
    QFETCH(int, scans);
    QCOMPARE(jpegFrameSize(data), frame);
    QCOMPARE(jpegScanCount(data), scans);
}

void tst_BadInput::pngEndRules_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("photoPasses"); // pngChunksWithinData: what the photo decodes ask
    QTest::addColumn<bool>("complete"); // what a cache entry must be
    QTest::addColumn<QSize>("declared");

    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(&buffer, "PNG"));
    }
    // A PNG chunk starts with its four-byte length and the type follows, so the chunk begins four
    // bytes before the name that was found.
    const qsizetype idat = png.indexOf("IDAT") - 4;
    QVERIFY(idat > 8);
    // Overwrites a chunk's length field, highest byte first as PNG stores it: 0x7ffffff0 becomes
    // 7f ff ff f0. The chunk's data stays as it is.
    const auto withLength = [&png](qsizetype chunk, quint32 length) {
        QByteArray out = png;
        for (int i = 0; i < 4; ++i)
            out[chunk + i] = char(length >> (24 - 8 * i));
        return out;
    };
    const QSize size(16, 8);
    QTest::newRow("whole") << png << true << true << size;
    QTest::newRow("bytes after IEND") << png + "trailing" << true << true << size;
    // IEND carries no data, so it is 12 bytes: four each of length, type and checksum.
    QTest::newRow("IEND missing") << png.left(png.size() - 12) << true << false << size;
    QTest::newRow("cut inside the pixels") << png.left(idat + 20) << true << false << size;
    QTest::newRow("signature only") << png.left(8) << true << false << QSize();
    // This row and the next mark where the rule for photos draws its line: a length is held
    // against the size of the whole file, not against what is left after the chunk's start. A
    // cache entry has to be complete, so it fails in both.
    QTest::newRow("chunk longer than what follows, shorter than the file")
            << withLength(idat, quint32(png.size() - 20)) << true << false << size;
    QTest::newRow("chunk longer than the file")
            << withLength(idat, quint32(png.size() + 1)) << false << false << size;
    QTest::newRow("IEND declaring 2 GB")
            << withLength(png.size() - 12, 0x7ffffff0) << false << false << size;
    // Data that is no PNG passes the photo rule, so that other formats can go on to their own
    // decoders, but it never counts as a complete PNG.
    QTest::newRow("not a PNG") << QByteArray("GIF89a, and more") << true << false << QSize();
}

void tst_BadInput::pngEndRules()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, photoPasses);
    QFETCH(bool, complete);
    QFETCH(QSize, declared);
    QCOMPARE(pngChunksWithinData(data), photoPasses);
    // The declared size is checked for incomplete files as well: it comes from the header at the
    // front and is known even when the chunks after it are cut off.
    const PngChunkWalk walk = walkPngChunks(data);
    QCOMPARE(walk.complete, complete);
    QCOMPARE(walk.declaredSize, declared);
}

void tst_BadInput::hostileDataIsAFailedDecode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("decodes");
    for (const QSize &size : {QSize(30000, 30000), QSize(46300, 46300), QSize(65500, 65500)})
        QTest::addRow("progressive declaring %dx%d", size.width(), size.height())
                << withDeclaredSize(progressive, size) << false;
    QTest::newRow("progressive declaring 9000x9000, under the ceiling")
            << withDeclaredSize(progressive, QSize(9000, 9000)) << true;
    // A progressive decoder keeps the coefficients of the whole picture until the last scan, while
    // a baseline one works through a few rows at a time. That is why this size decodes although a
    // smaller progressive one above is refused.
    QTest::newRow("baseline declaring 40000x40000")
            << withDeclaredSize(baseline, QSize(40000, 40000)) << true;
    QTest::newRow("baseline declaring 65500x65500")
            << withDeclaredSize(baseline, QSize(65500, 65500)) << false;
    // Repeating the first scan to n adds n - 1 scans, so the file ends up with own + n - 1. To
    // reach a total of T, n has to be T - own + 1; the row over the limit uses one more.
    const int own = jpegScanCount(progressive);
    QTest::newRow("20000 scans") << withRepeatedScan(progressive, 20000 - own + 1) << false;
    QTest::newRow("one scan over the limit")
            << withRepeatedScan(progressive, Limits::MaxScans - own + 2) << false;
    QTest::newRow("scans at the limit")
            << withRepeatedScan(progressive, Limits::MaxScans - own + 1) << true;
    QTest::newRow("zero bytes") << QByteArray("") << false;
    QTest::newRow("text named .jpg") << QByteArray("holiday notes\n").repeated(100) << false;
    QTest::newRow("random bytes") << QByteArray(4096, '\x5a') << false;
    // A chunk whose declared length libpng would allocate before finding the data ends.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(64, 64, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    // The first 33 bytes are the signature (8) and the whole IHDR chunk (25), so the reader
    // accepts the header and gets as far as the oversized chunk.
    QByteArray hugeChunk = png.left(33);
    hugeChunk += QByteArray::fromHex("7ffffff0") + "tEXt" + QByteArray(64, 'a');
    QTest::newRow("PNG declaring a 2 GB chunk") << hugeChunk << false;
}

void tst_BadInput::hostileDataIsAFailedDecode()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, decodes);
    const QString path = dir.filePath("hostile.jpg");
    QVERIFY(writeFile(path, data));
    QCOMPARE(decodeBoth("hostile data", path), decodes);
}

void tst_BadInput::damagedPhotosDecodeOrFailCleanly_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("intact"); // the photo before it was cut; empty for the others
    QTest::addColumn<bool>("mustShow");
    QTest::addColumn<bool>("greyAtBottom"); // what a baseline photo never received shows grey
    const QByteArray photo = photoLikeJpeg(QSize(640, 480), false);
    const QByteArray prog = photoLikeJpeg(QSize(640, 480), true);
    // At 90 % the bottom of the baseline photo is missing and its middle pixel is expected grey;
    // at 99 % that pixel is expected to have arrived. The first scans of a progressive file
    // already cover the whole picture roughly, so no grey is expected there.
    for (int percent : {1, 5, 10, 50, 90, 99}) {
        // A photo copied off a card pulled out early still shows what arrived.
        const bool shows = percent >= 90;
        QTest::addRow("baseline cut at %d%%", percent)
                << photo.left(photo.size() * percent / 100) << photo << shows << (percent == 90);
        QTest::addRow("progressive cut at %d%%", percent)
                << prog.left(prog.size() * percent / 100) << prog << shows << false;
    }
    QByteArray flipped = photo;
    // Inverts every 97th byte, starting a third of the way in so that the headers stay whole and
    // the damage falls on the coded pixels. The row does not say whether an image must come out.
    for (qsizetype i = photo.size() / 3; i < photo.size(); i += 97)
        flipped[i] = char(~flipped[i]);
    QTest::newRow("bits flipped in the data") << flipped << QByteArray() << false << false;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(64, 64, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    QTest::newRow("PNG named .jpg") << png << QByteArray() << true << false;
}

void tst_BadInput::damagedPhotosDecodeOrFailCleanly()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, intact);
    QFETCH(bool, mustShow);
    QFETCH(bool, greyAtBottom);
    const QString path = dir.filePath("damaged.jpg");
    QVERIFY(writeFile(path, data));
    bool anyImage = false;
    const bool both = decodeBoth("damaged photos", path, &anyImage);
    if (mustShow) {
        QVERIFY(anyImage);
        QVERIFY(both);
    }
    // Rows that need not show anything may end here: decodeBoth has already checked that the
    // decoders agree and that memory stayed within bounds.
    if (!anyImage)
        return;
    const QPixmap thumb = ImageLoader::loadScaled(path, QSize(100, 100));
    const QImage full = ImageLoader::loadScaled(path, QSize(800, 480)).toImage();
    if (intact.isEmpty()) {
        QVERIFY(thumb.width() <= 100 && thumb.height() <= 100);
        return;
    }
    // A cut photo keeps its size, and what arrived looks as it did before the cut.
    QCOMPARE(thumb.size(), QSize(100, 75));
    // 640x480 fits into 800x480 and is not enlarged, so the pixels compared below lie at the same
    // places as in the photo before the cut.
    QCOMPARE(full.size(), QSize(640, 480));
    if (!mustShow)
        return;
    const QImage before = QImage::fromData(intact).convertToFormat(QImage::Format_RGB32);
    // Only the top half is compared, since both cuts that must show, 90 % and 99 %, leave it
    // whole.
    const QRect top(0, 0, 640, 240);
    QVERIFY2(meanDifference(full.copy(top).convertToFormat(QImage::Format_RGB32), before.copy(top))
                     < 4,
             "the top half differs from the photo before the cut");
    // libjpeg leaves blocks it has no data for at zero, which comes out as mid-grey, 128 in each
    // channel. The margin of 2 allows for rounding.
    const QRgb bottom = full.pixel(full.width() / 2, full.height() - 1);
    const bool grey = qAbs(qRed(bottom) - 128) <= 2 && qAbs(qGreen(bottom) - 128) <= 2
            && qAbs(qBlue(bottom) - 128) <= 2;
    QCOMPARE(grey, greyAtBottom);
}

void tst_BadInput::largeRealPhotosStillDecode_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("isProgressive");
    QTest::newRow("12 MP baseline") << QSize(4000, 3000) << false;
    QTest::newRow("12 MP progressive") << QSize(4000, 3000) << true;
    // Unscaled, these are about 192 MB at four bytes a pixel, so the memory limit in decodeBoth
    // matters here as much as the image does.
    QTest::newRow("50 MP baseline") << QSize(8192, 6144) << false;
    QTest::newRow("50 MP progressive") << QSize(8192, 6144) << true;
}

void tst_BadInput::largeRealPhotosStillDecode()
{
    QFETCH(QSize, size);
    QFETCH(bool, isProgressive);
    const QString path = dir.filePath("large.jpg");
    QVERIFY(writeFile(path, photoLikeJpeg(size, isProgressive, 80)));
    QVERIFY(decodeBoth("large real photos", path));
    QFile::remove(path);
}

void tst_BadInput::sampleFilesDecodeOrFailCleanly()
{
    const QString corpus = corpusDir();
    if (corpus.isEmpty())
        QSKIP("the shared sample JPEGs are not beside this checkout");

    QDirIterator it(corpus, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    QStringList failedValid;
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isJpegPath(path) && !path.endsWith(QLatin1String(".mpo")))
            continue;
        ++files;
        // The folder decides what is expected. Corrupt samples only have to pass the checks inside
        // decodeBoth, while the others must give both images.
        const bool corrupt = path.contains(QLatin1String("/corrupt/"));
        const bool ok = decodeBoth(corrupt ? "sample files, corrupt" : "sample files, valid", path);
        if (!corrupt && !ok)
            failedValid << path;
    }
    // Guards against a sample folder that is there but nearly empty, with which the test would
    // pass without having decoded much.
    QVERIFY(files > 50);
    QVERIFY2(failedValid.isEmpty(), qPrintable(failedValid.join(", ")));
}

void tst_BadInput::photosOfOtherFormatsUnderAJpegName_data()
{
    // Messengers and downloads save PNG, WebP, GIF or BMP under a .jpg name; nothing saves icons or
    // TIFF so, and those plugins are not given outside bytes at all.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("PNG") << QByteArray("png") << true;
    QTest::newRow("BMP") << QByteArray("bmp") << true;
    QTest::newRow("WebP") << QByteArray("webp") << true;
    QTest::newRow("TIFF") << QByteArray("tiff") << false;
    QTest::newRow("Windows icon") << QByteArray("ico") << false;
    QTest::newRow("Mac icon") << QByteArray("icns") << false;
}

void tst_BadInput::photosOfOtherFormatsUnderAJpegName()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, decodes);
    // Some of these formats come from optional Qt plugins, so a missing writer skips the row
    // instead of failing it.
    if (!QImageWriter::supportedImageFormats().contains(format))
        QSKIP("Qt has no writer for this format here");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(QImageWriter(&buffer, format).write(image));
    const QString path = dir.filePath("other-format.jpg");
    QVERIFY(writeFile(path, data));
    QCOMPARE(decodeBoth("other formats", path), decodes);
}

void tst_BadInput::specialFilesAreNeitherListedNorOpened()
{
    QTemporaryDir tree;
    const QString fifo = tree.filePath("fifo.jpg");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(fifo, tree.filePath("fifolink.jpg")));
    // /dev/zero never ends, so reading it to the end would not return; /dev/null gives nothing at
    // once. The links carry a photo's name, so the name alone does not give them away.
    QVERIFY(QFile::link("/dev/zero", tree.filePath("zero.jpg")));
    QVERIFY(QFile::link("/dev/null", tree.filePath("null.jpg")));
    QVERIFY(QFile::link(tree.filePath("missing.jpg"), tree.filePath("dangling.jpg")));
    QVERIFY(writeJpeg(tree.filePath("real.jpg"), QSize(32, 32)));

    ImageLoader loader({tree.path()}, nullptr);
    QCOMPARE(loader.imageList(), QStringList {tree.filePath("real.jpg")});

    // Asked for anyway (it was a photo when the folder was read): a failed decode, not a hang,
    // and a FIFO is never opened for reading, so a writer waiting on it never sees a reader.
    FifoWriter writer(QFile::encodeName(fifo));
    // Without a writer known to be waiting, finding below that no reader came would prove nothing.
    QVERIFY2(writer.waitUntilWaiting(), "the writer was not seen waiting in its open");
    for (const char *name : {"fifo.jpg", "fifolink.jpg", "zero.jpg", "null.jpg", "dangling.jpg"})
        QVERIFY2(!decodeBoth("special files", tree.filePath(name)), name);
    QVERIFY(!writer.readerCame());
    QVERIFY(QFileInfo(tree.path()).isDir());

    // A file far larger than any photo (a video named like one, say) is not read into memory.
    QFile huge(tree.filePath("huge.jpg"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // The file starts with a photo that would decode, so its size is the only reason left to
    // refuse it. It is one byte over the limit.
    QVERIFY(huge.write(photoLikeJpeg(QSize(64, 64), false)) > 0);
    QVERIFY(huge.resize(Limits::MaxFileSize + 1)); // sparse: takes no disk space
    huge.close();
    QVERIFY(!decodeBoth("special files", huge.fileName()));
}

void tst_BadInput::unreadableFolderIsSkipped()
{
    QTemporaryDir tree;
    QVERIFY(QDir(tree.path()).mkdir("locked"));
    QVERIFY(writeJpeg(tree.filePath("locked/x.jpg"), QSize(8, 8)));
    QVERIFY(writeJpeg(tree.filePath("open.jpg"), QSize(8, 8)));
    QVERIFY(QFile::setPermissions(tree.filePath("locked"), QFileDevice::Permissions()));
    // QTemporaryDir could not empty the locked folder as an ordinary user. The guard is declared
    // after tree, so it gives the rights back before tree is removed, also when a check returns
    // early.
    const auto unlock = qScopeGuard([&tree] {
        QFile::setPermissions(tree.filePath("locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
    });
    if (::geteuid() != 0) {
        ImageLoader loader({tree.path()}, nullptr);
        QCOMPARE(loader.imageList(), QStringList {tree.filePath("open.jpg")});
        return;
    }

    // Root reads every folder, so the scan runs in a child that has given up root for nobody's
    // rights, and sends back what it listed.
    QVERIFY(QFile::setPermissions(tree.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther));
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child leaves through _exit on every path. Returning would run the rest of the test a
    // second time and let its copy of tree delete the folder the parent still uses.
    if (child == 0) {
        ::close(fds[0]);
        // The order matters: once the user id is given up, the process may no longer change its
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        PhotoScan scan;
        scan.scan(tree.path());
        const QByteArray listed = scan.photos().join('\n').toUtf8();
        const bool sent = ::write(fds[1], listed.constData(), size_t(listed.size()))
                == ssize_t(listed.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    QByteArray listed;
    char chunk[4096];
    // read returns 0 only when no write end is open any more, which is why the parent has closed
    // its own first. Reading before waitpid also keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        listed.append(chunk, n);
    ::close(fds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Exit code 2 means that root could not be given up, 3 that the list was not sent in full.
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the unprivileged scan did not run");
    QCOMPARE(QString::fromUtf8(listed), tree.filePath("open.jpg"));
}

void tst_BadInput::browserGetsThroughAFolderOfBadFiles()
{
    // Files change behind the list's back below, and must keep their rows for the decode to meet
    // them: a browser that follows its folders would drop those rows.
    PhotoList::setFollowing(false);
    // The setting is not tied to this window, so it is put back for whatever runs later, even when
    // a check below fails.
    const auto following = qScopeGuard([] { PhotoList::setFollowing(true); });
    PicturesFolder pictures;
    // The letters in front of the names fix the rows, 0 for a-bomb.jpg to 6 for g-last.jpg, and
    // the checks below go by row number.
    QVERIFY(writeFile(pictures.filePath("a-bomb.jpg"),
                      withDeclaredSize(progressive, QSize(40000, 40000))));
    QVERIFY(writeFile(pictures.filePath("b-scans.jpg"), withRepeatedScan(progressive, 5000)));
    QVERIFY(writeFile(pictures.filePath("c-cut.jpg"), baseline.left(baseline.size() / 2)));
    QVERIFY(writeFile(pictures.filePath("d-empty.jpg"), QByteArray("")));
    QVERIFY(writeJpeg(pictures.filePath("e-gone.jpg"), QSize(32, 32)));
    QVERIFY(writeJpeg(pictures.filePath("f-folder.jpg"), QSize(32, 32)));
    QVERIFY(writeJpeg(pictures.filePath("g-last.jpg"), QSize(32, 32)));

    MainWindow window;
    window.show();
    QListWidget *list = listOf(window);
    // The bad files are listed too: what is in them only matters once they are decoded.
    QCOMPARE(list->count(), 7);
    // Between discovery and decode one file goes and another becomes a folder.
    QVERIFY(QFile::remove(pictures.filePath("e-gone.jpg")));
    QVERIFY(QFile::remove(pictures.filePath("f-folder.jpg")));
    QVERIFY(QDir(pictures.path()).mkdir("f-folder.jpg"));

    // The last row is a whole photo, so an icon there shows that the bad files above it did not
    // stop the decoding.
    QTRY_VERIFY_WITH_TIMEOUT(!list->item(6)->icon().isNull(), 15000);
    // Row 2 is left out because half a baseline photo may well give a thumbnail of what arrived.
    for (int row : {0, 1, 3, 4, 5})
        QVERIFY2(list->item(row)->icon().isNull(), qPrintable(list->item(row)->text()));

    // Opening a row whose file has turned into a folder shows an empty window.
    list->setCurrentRow(5);
    // The slot is called by name, and invokeMethod returns false when there is none of that name,
    // so renaming it fails here and not as a timeout below.
    QVERIFY(QMetaObject::invokeMethod(&window, "openCurrentItem"));
    QTRY_COMPARE(imageWindows(window).size(), 1);
    QCOMPARE(imageWindows(window).first()->windowTitle(), QString("f-folder.jpg"));
}

QTEST_MAIN(tst_BadInput)
#include "tst_badinput.moc"
