// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testsupport.h"

#include "browser/mainwindow.h"
#include "browser/photolist.h"
#include "imagesource/discovery.h"
#include "imagesource/imageloader.h"
#include "platform/stackedwindow.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <jpeglib.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// Every ImageLoader writes thumbnails under XDG_CACHE_HOME, and some tests make one without a
// PicturesFolder; before any test runs, point it at a folder of this process's own so that no
// test, however it is started, writes the user's cache. Likewise every browser window scans the
// camera folder: it becomes an empty folder of this process's own, so that photos in the real one
// on the machine that runs the tests add no rows. Both removed when the process ends.
struct PrivateFolders
{
    PrivateFolders()
    {
        // If a temporary folder could not be made, a path that does not exist stands in for it, so
        // the real cache and camera folders stay out of reach in that case too.
        if (cacheHome.isValid())
            qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
        else
            qputenv("XDG_CACHE_HOME", "/nonexistent/snapdeck-test-cache");
        const QString camera = cameraFolder.isValid()
                ? cameraFolder.path()
                : QStringLiteral("/nonexistent/snapdeck-test-camera");
        ImageLoader::setDefaultRoots({camera, QString()});
    }
    QTemporaryDir cacheHome;
    QTemporaryDir cameraFolder;
} privateFolders;

} // namespace

namespace TestSupport {

// Builds an APP1 segment and inserts it into a copy of jpeg. The TIFF part is 26 bytes (8 header,
// 2 count, 12 entry, 4 link), the payload 32 with its "Exif" prefix, so the length field reads 34,
// or 00 22.
QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    // Big-endian TIFF header, one IFD with one SHORT entry: tag 0x0112 (Orientation).
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    // The explicit lengths matter: the literals hold zero bytes, and without a length QByteArray
    // would stop at the first one.
    tiff += QByteArray("\x00\x01", 2);
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);
    // A SHORT sits at the front of the four-byte value field: orientation 6 becomes 00 06 00 00.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');

    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment length counts its own two bytes but not the marker before it.
    const quint16 length = quint16(payload.size() + 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;

    QByteArray out = jpeg;
    // Offset 2 is just behind the start-of-image marker, so the new segment comes before any other
    // in the file.
    out.insert(2, segment);
    return out;
}

// Lays out a TIFF block with two directories, the second pointing at thumbnailJpeg appended behind
// it. The whole must fit one segment with a 16-bit length: 76 bytes go to the fixed parts, which
// leaves 65459 for the thumbnail.
QByteArray withExifThumbnail(const QByteArray &jpeg, const QByteArray &thumbnailJpeg,
                             int orientation, bool bigEndian)
{
    QByteArray tiff;
    // Both writers follow the byte order asked for: tag 0x0112 goes out as 01 12 if bigEndian,
    // else as 12 01.
    auto u16 = [&](quint32 v) {
        const char low = char(v & 0xff), high = char((v >> 8) & 0xff);
        tiff += bigEndian ? high : low;
        tiff += bigEndian ? low : high;
    };
    auto u32 = [&](quint32 v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xffff);
        } else {
            u16(v & 0xffff);
            u16(v >> 16);
        }
    };
    // One 12-byte directory entry with a count of 1. The offsets computed below rely on that size.
    auto entry = [&](quint16 tag, quint16 type, quint32 value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) { // a SHORT sits in the first two bytes of the value field
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };

    tiff += bigEndian ? "MM" : "II";
    u16(42);
    // Offsets in TIFF count from the byte-order mark, not from the start of the segment or file;
    // the first directory follows the 8-byte header.
    u32(8);
    // IFD0: orientation, then the link to IFD1 right after it.
    const quint32 ifd1 = 8 + 2 + 12 + 4;
    // Entries must stand in ascending tag order, and the count written here must match the entries
    // that follow; ifd1 = 26 holds for exactly one.
    u16(1);
    entry(0x0112, 3, quint32(orientation));
    u32(ifd1);
    // IFD1: compression "JPEG", the thumbnail's offset and length, no further IFD.
    const quint32 data = ifd1 + 2 + 3 * 12 + 4;
    u16(3);
    entry(0x0103, 3, 6);
    entry(0x0201, 4, data);
    entry(0x0202, 4, quint32(thumbnailJpeg.size()));
    u32(0);
    tiff += thumbnailJpeg;

    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const quint16 length = quint16(payload.size() + 2);
    QByteArray segment("\xff\xe1", 2);
    // JPEG's own length is big-endian whatever byte order the TIFF block inside uses.
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    QByteArray out = jpeg;
    out.insert(2, segment);
    return out;
}

// A null image cannot be written and gives an empty array.
QByteArray jpegOf(const QImage &image, int quality, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Replaces a file that exists. Empty contents succeed, since zero bytes written equal zero wanted.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Takes the path as raw bytes and hands it to the system unconverted, so a name that is not valid
// text can be created too.
bool writeNativeFile(const QByteArray &path, const QByteArray &contents)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, contents.constData(), size_t(contents.size()))
            == ssize_t(contents.size());
    // close comes first in the condition so that the descriptor is given back even after a short
    // write; a failing close also counts as failure.
    return ::close(fd) == 0 && written;
}

void removeNativeContents(const QByteArray &path)
{
    // Depth first, links removed as links, never followed.
    ::nftw(
            path.constData(),
            [](const char *entry, const struct stat *, int type, FTW *where) {
                // Level 0 is path itself, which stays. FTW_DEPTH reports a directory as FTW_DP
                // once its contents have been visited, so it is empty by the time rmdir gets it.
                if (where->level > 0)
                    type == FTW_DP ? ::rmdir(entry) : ::unlink(entry);
                // Zero keeps the walk going, also past an entry that could not be removed.
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
}

QByteArray photoLikeJpeg(const QSize &size, bool progressive, int quality)
{
    QImage image(size, QImage::Format_RGB32);
    // The seed depends on the size alone, so a size gives the same pixels on every run, and its
    // baseline and progressive versions show the same picture.
    QRandomGenerator random(size.width() * 7919 + size.height());
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.bounded(64));
            // A gradient each way plus noise. qMax keeps a one-pixel side from dividing by zero,
            // and the mask wraps sums past 255: 255 + 10 becomes 9.
            line[x] = qRgb((x * 255 / qMax(1, size.width() - 1) + noise) & 0xff,
                           (y * 255 / qMax(1, size.height() - 1) + noise / 2) & 0xff,
                           ((x + y) / 4 + noise) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Uses libjpeg directly to set the restart interval, which is counted in MCUs. Colour is encoded
// with 16x16 MCUs by default, so a width of 200 has 13 to a row and an interval of 13 marks every
// row; grey MCUs are 8x8.
QByteArray restartMarkedJpeg(const QSize &size, int interval, bool grey, int quality)
{
    const QImage image
            = QImage::fromData(photoLikeJpeg(size, false, 100))
                      .convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    // The standard error manager ends the process on a fatal error, so no call below needs a
    // failure path.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Needs the input colour space set above, and resets the other parameters, so quality and
    // restart interval must come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.restart_interval = unsigned(interval);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are handed over one at a time because QImage pads each to a multiple of four bytes:
        // 33 RGB pixels take 99 bytes but 100 in memory.
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated the buffer with malloc and leaves it to the caller; it is copied
    // here before being freed.
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(length));
    std::free(buffer);
    return bytes;
}

namespace {

// Offset of the first marker with code, or -1; walks the segments from the start of the file.
qsizetype findMarker(const QByteArray &jpeg, const QList<unsigned char> &codes)
{
    // Skips the start-of-image marker, which has no length field. The loop bound keeps the marker
    // and both length bytes readable.
    qsizetype i = 2;
    while (i + 4 <= jpeg.size()) {
        if (uchar(jpeg[i]) != 0xff)
            return -1;
        const uchar code = uchar(jpeg[i + 1]);
        if (codes.contains(code))
            return i;
        // The length includes itself but not the marker: FF E1 00 22 moves on by 2 + 34 = 36
        // bytes. Compressed data after a scan header has no such length, so this finds what lies
        // up to the first scan.
        i += 2 + ((qsizetype(uchar(jpeg[i + 2])) << 8) | uchar(jpeg[i + 3]));
    }
    return -1;
}

} // namespace

// Changes only the frame header; the compressed data still describes the old size. Each side keeps
// its low 16 bits, so 65000 is stored as FD E8. Returns an empty array if no frame header is
// found.
QByteArray withDeclaredSize(const QByteArray &jpeg, const QSize &size)
{
    QByteArray out = jpeg;
    const qsizetype sof = findMarker(out, {0xc0, 0xc1, 0xc2});
    if (sof < 0)
        return {};
    // Marker, length, precision, then height and width.
    out[sof + 5] = char(size.height() >> 8);
    out[sof + 6] = char(size.height() & 0xff);
    out[sof + 7] = char(size.width() >> 8);
    out[sof + 8] = char(size.width() & 0xff);
    return out;
}

// Repeats the first scan, header included, until it occurs scans times in a row: 120 adds 119
// copies. Whatever followed it, such as later progressive scans, stays behind the copies. One or
// less returns the input unchanged, and a file without a scan gives an empty array.
QByteArray withRepeatedScan(const QByteArray &jpeg, int scans)
{
    const qsizetype sos = findMarker(jpeg, {0xda});
    if (sos < 0)
        return {};
    // The scan runs to the next marker that is neither stuffing nor a restart.
    qsizetype end = sos + 2 + ((qsizetype(uchar(jpeg[sos + 2])) << 8) | uchar(jpeg[sos + 3]));
    while (end + 1 < jpeg.size()) {
        const uchar next = uchar(jpeg[end + 1]);
        if (uchar(jpeg[end]) == 0xff && next != 0x00 && !(next >= 0xd0 && next <= 0xd7))
            break;
        ++end;
    }
    const QByteArray scan = jpeg.mid(sos, end - sos);
    QByteArray out = jpeg.left(end);
    for (int i = 1; i < scans; ++i)
        out += scan;
    out += jpeg.mid(end);
    return out;
}

bool writeJpeg(const QString &path, const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, "JPEG", 90);
}

QString corpusDir()
{
    // An unset variable and a path that is not a folder both come out as an empty string.
    const QString dir = qEnvironmentVariable("SNAPDECK_CORPUS");
    return QFileInfo(dir).isDir() ? dir : QString();
}

PicturesFolder::PicturesFolder()
    : savedConfigHome(qgetenv("XDG_CONFIG_HOME"))
    , hadConfigHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    , savedCacheHome(qgetenv("XDG_CACHE_HOME"))
{
    // The saved values were read in the initializer list, before the variables are replaced below.
    // The photo folder is announced through user-dirs.dirs in the private config folder.
    QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_PICTURES_DIR=\"" + pictures.path().toUtf8() + "\"\n");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
}

PicturesFolder::~PicturesFolder()
{
    // qgetenv gives an empty array for both an unset and an empty variable, so the flag decides
    // which of the two is restored.
    if (hadConfigHome)
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
    // Never unset: the process-wide private cache folder below is the fallback.
    qputenv("XDG_CACHE_HOME", savedCacheHome);
}

bool PicturesFolder::isValid() const
{
    // The constructor cannot report a failed write; an empty or absent user-dirs.dirs shows it
    // here.
    return config.isValid() && pictures.isValid() && cache.isValid()
            && QFileInfo(config.filePath(QStringLiteral("user-dirs.dirs"))).size() > 0;
}

QListWidget *listOf(MainWindow &window)
{
    // The start-up's photos come from a scan off the GUI thread: the list is the list once in.
    const PhotoList *photos = window.findChild<PhotoList *>();
    // qWait runs the event loop, which lets results from the other thread arrive. After 20 s this
    // only warns and goes on with the rows there are. The result is null if the central widget is
    // not a QListWidget.
    if (photos && !photos->isListed()) {
        QElapsedTimer clock;
        clock.start();
        while (!photos->isListed() && clock.elapsed() < 20000)
            QTest::qWait(1);
        if (!photos->isListed())
            qWarning("the browser's start-up scan did not end within 20 s");
    }
    return qobject_cast<QListWidget *>(window.centralWidget());
}

QStringList rowTexts(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

void tapRow(QListWidget *list, int row)
{
    // visualItemRect is in viewport coordinates, hence the click on the viewport. The row must
    // exist and be scrolled into view.
    const QPoint centre = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
}

// Runs action once the event loop is turning and returns the loop's exit code, or -1 if nothing
// ended it within timeout milliseconds. The guard dies with this call, so it cannot end a later
// loop.
int execAfter(const std::function<void()> &action, int timeout)
{
    QTimer::singleShot(0, qApp, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
    guard.start(timeout);
    return QCoreApplication::exec();
}

QList<QMainWindow *> imageWindows(MainWindow &window)
{
    return window.findChildren<QMainWindow *>(Qt::FindDirectChildrenOnly);
}

QMainWindow *photoWindow(MainWindow &window)
{
    const QList<QMainWindow *> windows = imageWindows(window);
    for (QMainWindow *w : windows) {
        if (w->testAttribute(Platform::StackedWindowAttribute))
            return w;
    }
    return nullptr;
}

QColor squareColour(QListWidget *list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    // Samples the middle of a square as high as the row at its left edge. The grab is in device
    // pixels: a 48-pixel row at ratio 2 is read at x = 24 * 2 = 48, y = 96 / 2 = 48.
    const QImage shot = list->viewport()->grab(rect).toImage();
    return QColor(
            shot.pixel(qRound(rect.height() / 2.0 * shot.devicePixelRatio()), shot.height() / 2));
}

bool sameColour(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
            && qAbs(a.blue() - b.blue()) <= tolerance;
}

// The red quarter at the top tells which way up the image is shown. Below a height of 4 the
// division gives no red at all.
QImage markedImage(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, size.width(), size.height() / 4, Qt::red);
    return image;
}

bool isReddish(QRgb c)
{
    // Green is not looked at, so yellow passes too; white fails on its blue.
    return qRed(c) > 180 && qBlue(c) < 90;
}

// Mean difference per colour channel, from 0 to 255: images 30 apart in red alone give 10. Null
// images or unequal sizes give the maximum, so they fail an upper limit.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Each pixel can add 765, which would overflow 32 bits at about 2.8 million pixels.
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += qAbs(qRed(p[col]) - qRed(q[col])) + qAbs(qGreen(p[col]) - qGreen(q[col]))
                    + qAbs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    return double(sum) / (3.0 * x.width() * x.height());
}

} // namespace TestSupport

void qdirReferenceWalk(const QString &path, QStringList *found, QStringList *descent)
{
    // Empty for a path that does not exist. descent holds the resolved folders from the top down
    // to this one, so a link back to one of them ends the recursion.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || descent->contains(canonical))
        return;
    descent->append(canonical);
    QDir dir;
    dir.setFilter(QDir::Dirs | QDir::Files);
    dir.setPath(path);
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo &entry : entries) {
        if (entry.isFile()) {
            if (isJpegPath(entry.filePath()))
                found->append(entry.filePath());
        } else if (!entry.filePath().endsWith('.')) {
            // The dot check keeps out "." and "..", which the filter lets through; it also skips
            // any other folder whose name ends in a dot.
            qdirReferenceWalk(entry.filePath(), found, descent);
        }
    }
    // Leaves only the current ancestors in descent: a folder reached by two separate routes is
    // walked twice, not treated as a loop.
    descent->removeLast();
}

// Shared by the owner and the writer thread, which holds a plain pointer to it, so it must outlive
// that thread.
struct TestSupport::FifoWriter::State
{
    QByteArray path;
    // Zero until the thread has started and stored its kernel id.
    std::atomic<int> tid {0};
    std::atomic<bool> returned {false};
    // Not atomic: the thread sets it before returned, and the owner reads it after the join.
    bool opened = false;
    std::thread thread;
    bool ended = false;
};

namespace {

// A signal nothing else here uses, whose default is to be ignored: it only breaks a wait. Not a
// real-time one: those queue, and a storm of them would keep the writer in its handler.
int fifoWakeSignal()
{
    return SIGURG;
}

void ignoreWake(int)
{
}

} // namespace

TestSupport::FifoWriter::FifoWriter(const QByteArray &path)
    : state(new State)
{
    // Without SA_RESTART, so the signal ends the open instead of restarting it.
    struct sigaction action = {};
    // An ignored signal would not interrupt the open; a handler, even an empty one, makes it fail
    // with EINTR. It applies to the whole process and is in place before the thread starts.
    action.sa_handler = ignoreWake;
    sigemptyset(&action.sa_mask);
    ::sigaction(fifoWakeSignal(), &action, nullptr);
    state->path = path;
    state->thread = std::thread([s = state] {
        s->tid = int(::gettid());
        // Opening a FIFO for writing blocks until someone opens it for reading. A descriptor
        // therefore means a reader came; it is closed with nothing written.
        const int fd = ::open(s->path.constData(), O_WRONLY | O_CLOEXEC);
        s->opened = fd >= 0;
        s->returned = true;
        if (fd >= 0)
            ::close(fd);
    });
}

TestSupport::FifoWriter::~FifoWriter()
{
    // Ends and joins the thread first, as it still uses state.
    readerCame();
    delete state;
}

// Ends the wait as well as answering: without a reader so far, the open is broken off and the
// answer is false. Later calls return the same answer, since ended guards against a second join.
bool TestSupport::FifoWriter::readerCame()
{
    if (!state->ended) {
        state->ended = true;
        // Until its open has returned, the writer is sent the signal again (one that came just
        // before it entered the open would be lost).
        while (!state->returned) {
            ::pthread_kill(state->thread.native_handle(), fifoWakeSignal());
            // Allows about 100 ms between signals, but leaves as soon as the open has returned.
            for (int i = 0; i < 100 && !state->returned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state->thread.join();
    }
    return state->opened;
}

// True once the kernel reports the thread asleep while its open has not returned; false if that
// does not happen within timeout milliseconds.
bool TestSupport::FifoWriter::waitUntilWaiting(int timeout) const
{
    return QTest::qWaitFor(
            [this] {
                if (state->tid == 0 || state->returned)
                    return false;
                QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(int(state->tid)));
                if (!stat.open(QIODevice::ReadOnly))
                    return false;
                // "tid (name) S ...": the state follows the name's closing parenthesis.
                const QByteArray line = stat.readAll();
                // The last parenthesis is the one to find, because the thread's name may contain
                // some itself; the state letter is two characters further on, past a space.
                const qsizetype close = line.lastIndexOf(')');
                return close > 0 && line.size() > close + 2 && line.at(close + 2) == 'S';
            },
            timeout);
}
