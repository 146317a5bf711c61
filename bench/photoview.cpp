// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "photoview.h"

#include "benchsupport.h"
#include "browser/mainwindow.h"
#include "browser/photonavigator.h"
#include "decode/photoreader.h"
#include "imageview/imagegeometry.h"
#include "imageview/imagewidget.h"
#include "testsupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QPointingDevice>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include <jpeglib.h>
#include <malloc.h>

namespace {

// Measures how fast photo windows open, step, zoom and pinch, and what memory they take, beside
// plain libjpeg and Qt decodes. One entry point drives a browser in the calling process and writes
// straight to the report. The other starts this same program again per simulated screen; the child
// makes its own application, times real events and prints tab-separated rows, which the parent
// parses into its report. Timings come from event filters that must be armed before the window is
// opened, and from clocks around single events. A failed step ends the process with status 1,
// which the parent notices in a child.
constexpr QSize PhotoSize(4000, 3000);

// Notes the time of the first paint of a photo widget after it is armed.
class FirstPaint : public QObject
{
public:
    // Holds a time from arm() on; ms stays negative until a paint has been noted, so callers wait
    // for ms >= 0.
    QElapsedTimer clock;
    double ms = -1;
    void arm()
    {
        ms = -1;
        clock.start();
    }

protected:
    // Sits on the application, so it sees the events of other objects too and picks out paints by
    // type and receiver. The time is taken as the event is delivered, before the widget handles
    // it. The check for ms < 0 keeps later paints from overwriting the first.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ms < 0 && qobject_cast<ImageWidget *>(watched))
            ms = clock.nsecsElapsed() / 1e6;
        // False passes the event on; true would swallow the paint and leave the widget blank.
        return false;
    }
};

// Takes a copy, so sorting leaves the caller's list in order of measurement. An even count gives
// the upper of the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and index 2 gives 3. An empty
// list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// A benchmark whose setting-up failed measures nothing; it says so and ends the run.
void require(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "photo window benchmark: %s\n", what);
    std::exit(1);
}

// Null when there is no window or its central widget is of another type.
ImageWidget *viewOf(QMainWindow *image)
{
    return image ? qobject_cast<ImageWidget *>(image->centralWidget()) : nullptr;
}

// A browser over photos, maximized as on a handheld, so the photo window gets the same size.
struct Browser
{
    // The files are in place before the window is made. With 4 digits padded by zeros the names
    // sort the same as text and as numbers: IMG_0002.jpg comes before IMG_0010.jpg.
    Browser(const QString &photo, int copies)
    {
        for (int i = 0; i < copies; ++i) {
            require(QFile::copy(photo,
                                pictures.filePath(QString("IMG_%1.jpg").arg(i, 4, 10, QChar('0')))),
                    "could not copy the photo");
        }
        window.reset(new MainWindow);
        window->showMaximized();
        require(QTest::qWaitForWindowExposed(window.data()), "no browser window");
        list = TestSupport::listOf(*window);
    }

    // Opens the photo of a row and returns its window once that is exposed and past its preview.
    // It waits for exactly one photo window, so a window opened before must have gone through
    // close() first.
    QMainWindow *open(int row)
    {
        list->setCurrentRow(row);
        // Called by name through the meta-object; within one thread this runs at once, before the
        // next line.
        QMetaObject::invokeMethod(window.data(), "openCurrentItem");
        require(QTest::qWaitFor([this] { return TestSupport::imageWindows(*window).size() == 1; }),
                "no photo window");
        QMainWindow *image = TestSupport::imageWindows(*window).first();
        require(QTest::qWaitForWindowExposed(image), "photo window not shown");
        // The preview shows first; what follows zooms and steps the decoded photo.
        require(QTest::qWaitFor([image] { return !viewOf(image)->isPreview(); }),
                "the photo was not decoded");
        return image;
    }

    // Waits until the windows are gone from the browser's list, because open() counts them.
    void close()
    {
        for (QMainWindow *image : TestSupport::imageWindows(*window))
            image->close();
        require(QTest::qWaitFor([this] { return TestSupport::imageWindows(*window).isEmpty(); }),
                "photo window not closed");
    }

    // Members are destroyed in reverse order, so the window goes before the folder it shows.
    TestSupport::PicturesFolder pictures;
    QScopedPointer<MainWindow> window;
    QListWidget *list = nullptr;
};

// The time one input event takes on the GUI thread, its paint included.
double blockMs(ImageWidget *view, QEvent *event)
{
    QElapsedTimer clock;
    clock.start();
    // sendEvent handles the event before it returns and does not take ownership, so callers may
    // pass events on the stack. repaint() paints at once, where update() would leave the paint to
    // the event loop and outside the clock.
    QCoreApplication::sendEvent(view, event);
    view->repaint();
    return clock.nsecsElapsed() / 1e6;
}

// Spins the event loop until the navigator reports its work ahead as done, for 10 seconds at the
// longest. Without this a step might time a decode still under way, and a memory reading might
// miss one.
void waitForAhead(QMainWindow *image)
{
    auto *navigator = image->findChild<PhotoNavigator *>();
    require(QTest::qWaitFor([navigator] { return navigator && navigator->isAheadReady(); }, 10000),
            "the photo ahead was not decoded");
}

} // namespace

void benchPhotoView(const QString &work, Report &report)
{
    const QString photo = work + "/photo-baseline.jpg";
    if (!QFileInfo::exists(photo))
        TestSupport::writeFile(photo, TestSupport::photoLikeJpeg(PhotoSize, false, 90));
    QFile file(photo);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();

    // --- Tap to first paint, beside libjpeg's decode at the scale the area needs.
    {
        Browser browser(photo, 2);
        FirstPaint painted;
        qApp->installEventFilter(&painted);
        QList<double> ours, ref;
        QSize area;
        for (int i = 0; i < Runs; ++i) {
            painted.arm();
            QMainWindow *image = browser.open(0);
            require(QTest::qWaitFor([&] { return painted.ms >= 0; }), "no paint");
            ours << painted.ms;
            ImageWidget *view = viewOf(image);
            area = view->size() * view->devicePixelRatioF();
            browser.close();
            const int n = scaleFor(PhotoSize, fittedSize(PhotoSize, area));
            ref << medianMs(
                    [&] {
                        QFile f(photo);
                        f.open(QIODevice::ReadOnly);
                        libjpegDecode(f.readAll(), n);
                    },
                    1);
        }
        qApp->removeEventFilter(&painted);
        const int n = scaleFor(PhotoSize, fittedSize(PhotoSize, area));
        report.row(QString("12 MP photo: tap to first paint, fitted into %1×%2")
                           .arg(area.width())
                           .arg(area.height()),
                   median(ours), "ms",
                   QString("libjpeg at %1/8: %2 ms").arg(n).arg(median(ref), 0, 'f', 2),
                   median(ref), "≤ 1.1 ×");
    }

    // --- Next photo by key, its decode ahead finished.
    {
        Browser browser(photo, Runs + 2);
        QMainWindow *image = browser.open(0);
        ImageWidget *view = viewOf(image);
        QList<double> ahead, now;
        for (int i = 0; i < Runs; ++i) {
            waitForAhead(image);
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            ahead << blockMs(view, &right);
        }
        // For comparison, a row two away, which nothing decodes ahead (only the rows on either
        // side are): its photo is decoded when it is asked for.
        auto *navigator = image->findChild<PhotoNavigator *>();
        const QSize area = (QSizeF(view->size()) * view->devicePixelRatioF()).toSize();
        for (int i = 0; i < Runs; ++i) {
            waitForAhead(image);
            const int row = browser.list->currentRow();
            QElapsedTimer clock;
            clock.start();
            navigator->showRow(row >= 2 ? row - 2 : row + 2, area, 1);
            view->repaint();
            now << clock.nsecsElapsed() / 1e6;
        }
        browser.close();
        report.row("next photo by key, decoded ahead (12 MP)", median(ahead), "ms",
                   QString("one frame: 16 ms; not ahead: %1 ms").arg(median(now), 0, 'f', 2), 16,
                   "≤ 16 ms");
    }

    // --- Zoom steps and the sharp decode after them.
    {
        Browser browser(photo, 1);
        QMainWindow *image = browser.open(0);
        ImageWidget *view = viewOf(image);
        const QPointF at(view->width() * 0.4, view->height() * 0.45);
        QList<double> wheel;
        for (int i = 0; i < 3 * Runs; ++i) {
            const int notch = i % 6 < 3 ? 120 : -120; // in three notches, out three
            QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            wheel << blockMs(view, &event);
        }
        report.row("zoom step: Ctrl + wheel notch (12 MP)", median(wheel), "ms",
                   "half a frame: 8 ms", 8, "≤ 8 ms");

        QPointingDevice *touchscreen = QTest::createTouchDevice();
        QList<double> pinch, sharp;
        for (int run = 0; run < Runs; ++run) {
            QTest::keyClick(view, Qt::Key_0);
            QSignalSpy sharpened(view, &ImageWidget::sharpened);
            QTest::touchEvent(view, touchscreen)
                    .press(0, (at - QPointF(40, 0)).toPoint(), view)
                    .press(1, (at + QPointF(40, 0)).toPoint(), view);
            for (int spread = 44; spread <= 160; spread += 4) {
                QElapsedTimer clock;
                clock.start();
                QTest::touchEvent(view, touchscreen)
                        .move(0, (at - QPointF(spread, 0)).toPoint(), view)
                        .move(1, (at + QPointF(spread, 0)).toPoint(), view);
                view->repaint();
                pinch << clock.nsecsElapsed() / 1e6;
            }
            QElapsedTimer clock;
            clock.start();
            QTest::touchEvent(view, touchscreen)
                    .release(0, (at - QPointF(160, 0)).toPoint(), view)
                    .release(1, (at + QPointF(160, 0)).toPoint(), view);
            require(sharpened.wait(10000), "no sharper decode after the pinch");
            sharp << clock.nsecsElapsed() / 1e6;
        }
        report.row("zoom step: pinch frame (12 MP)", median(pinch), "ms", "half a frame: 8 ms", 8,
                   "≤ 8 ms");
        // The fingers' lift starts the sharper decode at once: no rest to wait for after it.
        const double full = medianMs([&] { libjpegDecode(bytes, 8); }, 3);
        report.row("pinch to 4× fit: its end to the sharp photo shown (decoded off the GUI thread)",
                   median(sharp), "ms", QString("libjpeg at 8/8: %1 ms").arg(full, 0, 'f', 2), full,
                   "–");
        browser.close();
    }

    // --- Memory with the photo open at 100 %.
    {
        Browser browser(photo, 2);
        QCoreApplication::processEvents();
        // Memory freed by the benchmarks before would otherwise be reused unseen.
        malloc_trim(0);
        const qint64 before = residentKB();
        QMainWindow *image = browser.open(0);
        ImageWidget *view = viewOf(image);
        QSignalSpy sharpened(view, &ImageWidget::sharpened);
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(view, Qt::Key_Plus);
        require(sharpened.wait(10000), "no sharper decode at 100 %");
        waitForAhead(image);
        QCoreApplication::processEvents();
        malloc_trim(0);
        const double kb = residentKB() - before;
        const double pixels = double(PhotoSize.width()) * PhotoSize.height() * 4 / 1024;
        report.row(QString("memory with a 12 MP photo open at 100 % (fitted %1×%2, detail %3×%4)")
                           .arg(view->decodedSize().width())
                           .arg(view->decodedSize().height())
                           .arg(view->detailRegion().width())
                           .arg(view->detailRegion().height()),
                   kb / 1024, "MB", QString("its pixels: %1 MB").arg(pixels / 1024, 0, 'f', 2),
                   pixels / 1024, "≤ 1.1 ×");
        browser.close();
    }
}

// --- The photo window on a phone's and a laptop's screen, with 12, 48 and 108 MP photos.

namespace {

struct Fixture
{
    const char *name;
    QSize size;
    bool progressive;
    const char *label;
};

const Fixture Fixtures[] = {
        {"camera-12mp.jpg", QSize(4000, 3000), false, "12 MP"},
        {"camera-48mp.jpg", QSize(8000, 6000), false, "48 MP"},
        {"camera-108mp-progressive.jpg", QSize(12000, 9000), true, "108 MP progressive"},
};

// A photo as a camera and a common encoder make it: smooth shapes and gradients with a little
// sensor noise (pure noise decodes several times slower than a real photo of its size), quality
// 92, 4:2:0, and for a progressive one libjpeg's standard script (jpeg_simple_progression, what
// cjpeg -progressive writes). Written row by row, so a 108 MP photo needs no image in memory.
bool writeCameraLikeJpeg(const QString &path, const QSize &size, bool progressive,
                         bool restarts = false)
{
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    // jpeg_set_defaults samples chroma 2 × 2 already (4:2:0); said again, as the goal needs it.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
    info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&info);
    // A restart marker at the end of every MCU row, as many phone cameras write them.
    if (restarts)
        info.restart_in_rows = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(size.width()) * 3);
    quint32 seed = 12345;
    const double w = size.width(), h = size.height();
    while (info.next_scanline < info.image_height) {
        const double y = info.next_scanline / h;
        for (int x = 0; x < size.width(); ++x) {
            const double u = x / w;
            // Broad light, a few soft shapes, some finer texture (foliage, fabric), and noise.
            const double shade = 0.5 + 0.3 * std::sin(u * 5.1 + y * 3.3)
                    + 0.15 * std::sin(u * 23.0) * std::cos(y * 17.0);
            const double texture = 0.04 * std::sin(u * w * 0.21 + std::sin(y * 40.0) * 3.0)
                    * std::cos(y * h * 0.17);
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 29) - 4; // -4..3
            const auto clamp = [](double v) { return (unsigned char)std::clamp(v, 0.0, 255.0); };
            row[size_t(x) * 3] = clamp(255 * (shade + texture) * (0.9 + 0.1 * u) + noise);
            row[size_t(x) * 3 + 1] = clamp(255 * (shade * 0.85 + texture + 0.05 * y) + noise);
            row[size_t(x) * 3 + 2] = clamp(255 * (1.0 - shade * 0.7 + texture * 0.5) + noise);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

// Baseline photos with a restart marker every MCU row, opened after the others.
const Fixture RestartFixtures[] = {
        {"camera-12mp-restarts.jpg", QSize(4000, 3000), false, "12 MP with restart markers"},
        {"camera-48mp-restarts.jpg", QSize(8000, 6000), false, "48 MP with restart markers"},
};

// The name goes into the file name and the text of the screen description, the label into the rows
// as the setting. Width, height and ratio are handed to the offscreen platform as they stand.
struct Screen
{
    const char *name;
    const char *label;
    int width, height;
    double dpr;
};

const Screen Screens[] = {
        {"phone", "phone 720×1440 at ratio 2", 720, 1440, 2.0},
        {"laptop", "laptop 1280×800 at ratio 1", 1280, 800, 1.0},
};

// Times every event the GUI thread handles at the outermost level: what input would wait behind.
// SNAPDECK_BENCH_STALL_MS=N logs each event of N ms or more, with what received it.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    double longestMs = 0;
    void reset() { longestMs = 0; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth > 0)
            return QApplication::notify(receiver, event);
        ++depth;
        // Taken before: a deferred delete ends the receiver.
        const int type = event->type();
        const char *name = receiver->metaObject()->className();
        QElapsedTimer clock;
        clock.start();
        const bool done = QApplication::notify(receiver, event);
        const double ms = clock.nsecsElapsed() / 1e6;
        longestMs = std::max(longestMs, ms);
        if (printFromMs > 0 && ms >= printFromMs) {
            qInfo("stall: %.2f ms, event %d to %s", ms, type, name);
        }
        --depth;
        return done;
    }

private:
    int depth = 0;
    const int printFromMs = qEnvironmentVariableIntValue("SNAPDECK_BENCH_STALL_MS");
};

// The peak resident memory since the last reset, in KB; resetting it needs Linux's clear_refs.
qint64 peakKB()
{
    // The kernel writes the line as a label, blanks, a number and kB, so the text after the 6
    // characters of the label is trimmed and its first word is the number. The result is -1 when
    // no such line is found.
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Writing 5 to clear_refs sets the peak back to the present resident size. A growth is therefore
// measured by reading the resident size, resetting, doing the work and then reading the peak.
void resetPeak()
{
    QFile refs("/proc/self/clear_refs");
    require(refs.open(QIODevice::WriteOnly) && refs.write("5") == 1, "cannot reset the peak");
}

// Notes the first paint of the photo widget after it is armed, and the first paint of the photo
// decoded with device-pixel detail: its fitted decode as large as the area makes it.
class PaintWatch : public QObject
{
public:
    QElapsedTimer clock;
    double first = -1, sharp = -1;
    QString row;

    // Clears both times and restarts the clock. The text given is compared with the window's
    // title, so it must be the item text of the photo that is awaited.
    void arm(const QString &forRow)
    {
        first = sharp = -1;
        row = forRow;
        clock.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *view = qobject_cast<ImageWidget *>(watched);
        // The clock is invalid until the first arm(), which keeps earlier paints out.
        if (event->type() != QEvent::Paint || !view || !clock.isValid())
            return false;
        const double ms = clock.nsecsElapsed() / 1e6;
        if (first < 0)
            first = ms;
        const QSize area = (QSizeF(view->size()) * view->devicePixelRatioF()).toSize();
        if (sharp < 0 && !view->isPreview() && !view->photoSize().isEmpty()
            && view->window()->windowTitle() == row
            && view->decodedSize() == fittedSize(view->photoSize(), area))
            sharp = ms;
        return false;
    }
};

// Whether the list has rows from up to to and each of them shows its thumbnail.
bool thumbnailsShown(const QListWidget *list, int from, int to)
{
    if (list->count() < to)
        return false;
    for (int row = from; row < to; ++row) {
        if (list->item(row)->data(Qt::DecorationRole).value<QIcon>().isNull())
            return false;
    }
    return true;
}

// The child's waits run the event loop as the application's own does, each event handled as it
// comes: QTest::qWaitFor and qWait sleep 10 ms between their passes over the events, which put up
// to 10 ms of the benchmark's own into every step a timing waits through (a decode's arrival, the
// paint it asks for).
bool waitUntil(const std::function<bool()> &ready, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    QTimer wake; // ends a wait for events at the deadline
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The part of the photo in view, less a pixel at its edges (the view's edges fall between them).
QRect visiblePart(const ImageWidget *view)
{
    return QRectF(view->photoPointAt(QPointF(0, 0)),
                  view->photoPointAt(QPointF(view->width(), view->height())))
                   .toAlignedRect()
                   .adjusted(1, 1, -1, -1)
            & QRect(QPoint(0, 0), view->photoSize());
}

bool showsFullDetail(const ImageWidget *view)
{
    return !view->detailRegion().isEmpty() && view->detailRegion().contains(visiblePart(view));
}

// Two fingers spread over 26 frames 16 ms apart about the centre, past one photo pixel per device
// pixel (where the zoom stops); liftPinch() ends it.
constexpr int PinchEnd = 160;
void spreadPastFullDetail(ImageWidget *view, QPointingDevice *touchscreen)
{
    const QPointF at(view->width() * 0.5, view->height() * 0.5);
    QTest::touchEvent(view, touchscreen)
            .press(0, (at - QPointF(10, 0)).toPoint(), view)
            .press(1, (at + QPointF(10, 0)).toPoint(), view);
    for (int spread = 10; spread < PinchEnd; spread += 6) {
        QTest::touchEvent(view, touchscreen)
                .move(0, (at - QPointF(spread, 0)).toPoint(), view)
                .move(1, (at + QPointF(spread, 0)).toPoint(), view);
        runFor(16);
    }
    QTest::touchEvent(view, touchscreen)
            .move(0, (at - QPointF(PinchEnd, 0)).toPoint(), view)
            .move(1, (at + QPointF(PinchEnd, 0)).toPoint(), view);
    runFor(16);
}

void liftPinch(ImageWidget *view, QPointingDevice *touchscreen)
{
    const QPointF at(view->width() * 0.5, view->height() * 0.5);
    QTest::touchEvent(view, touchscreen)
            .release(0, (at - QPointF(PinchEnd, 0)).toPoint(), view)
            .release(1, (at + QPointF(PinchEnd, 0)).toPoint(), view);
}

// Notes, for each paint of one photo widget, whether the photo moved since the paint before, and
// the first paint since its last move that showed the part in view at full detail.
class RestWatch : public QObject
{
public:
    explicit RestWatch(ImageWidget *watched)
        : view(watched)
    {
        clock.start();
        view->installEventFilter(this);
    }
    QElapsedTimer clock;
    double lastMove = 0, shown = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != view || event->type() != QEvent::Paint)
            return false;
        const double ms = clock.nsecsElapsed() / 1e6;
        const QPointF at = view->photoPointAt(QPointF(0, 0));
        if (at != position) {
            position = at;
            lastMove = ms;
            shown = -1;
        }
        // The paint about to happen draws what the widget holds now.
        if (shown < 0 && showsFullDetail(view))
            shown = ms;
        return false;
    }

private:
    ImageWidget *view;
    QPointF position {-1, -1};
};

// The scaled size must be set before read(), which decodes to it; size() gets the photo's own size
// from the reader first. A failed read returns a null image, which the caller checks.
QImage plainFittedDecode(const QString &path, const QSize &area)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setScaledSize(fittedSize(reader.size(), area));
    return reader.read();
}

// Seven fields parted by tabs, the first the word ROW. The parent drops lines with another number
// of fields, so no text passed here may hold a tab or a line break.
void emitRow(const QString &what, double value, const QString &unit, const QString &reference,
             double referenceValue, const QString &goal)
{
    std::printf("ROW\t%s\t%f\t%s\t%s\t%f\t%s\n", qPrintable(what), value, qPrintable(unit),
                qPrintable(reference), referenceValue, qPrintable(goal));
    // Standard output is a pipe to the parent here and would be buffered in blocks; flushing hands
    // over each row as it is made.
    std::fflush(stdout);
}

} // namespace

int photoWindowChild(int argc, char *argv[], const QString &work, const QString &setting)
{
    TimingApplication app(argc, argv);
    TestSupport::PicturesFolder pictures;
    for (int i = 0; i < 3; ++i) {
        const QString to = pictures.filePath(QString("IMG_%1.jpg").arg(i + 1));
        require(QFile::copy(work + "/" + Fixtures[i].name, to), "could not copy a photo");
    }
    MainWindow window;
    window.showMaximized();
    require(QTest::qWaitForWindowExposed(&window), "no browser window");
    QListWidget *list = TestSupport::listOf(window);
    // Tapped once its thumbnail shows, as a user would.
    require(waitUntil([list] { return thumbnailsShown(list, 0, 3); }, 120000),
            "the thumbnails did not come");

    PaintWatch watch;
    app.installEventFilter(&watch);
    auto openRow = [&](int row) {
        list->setCurrentRow(row);
        watch.arm(list->item(row)->text());
        app.reset();
        // Queued, as a tap arrives: the stall counts the whole handling of it.
        QMetaObject::invokeMethod(&window, "openCurrentItem", Qt::QueuedConnection);
        require(waitUntil([&] { return watch.sharp >= 0; }, 60000), "never sharp");
        // The decodes ahead and their handing over come after; they count as well.
        QMainWindow *image = TestSupport::imageWindows(window).first();
        auto *navigator = image->findChild<PhotoNavigator *>();
        require(waitUntil([navigator] { return navigator->isAheadReady(); }, 60000),
                "the photos ahead were not decoded");
        return image;
    };
    auto closeAll = [&] {
        for (QMainWindow *image : TestSupport::imageWindows(window))
            image->close();
        require(waitUntil([&] { return TestSupport::imageWindows(window).isEmpty(); }),
                "photo window not closed");
    };

    QSize area;
    {
        QMainWindow *image = openRow(0);
        const ImageWidget *view = qobject_cast<ImageWidget *>(image->centralWidget());
        area = (QSizeF(view->size()) * view->devicePixelRatioF()).toSize();
        closeAll();
    }

    // Opening each photo in turn, the first time from a fresh process: the growth of its peak.
    malloc_trim(0);
    const qint64 before = residentKB();
    resetPeak();
    QList<double> firsts[3], sharps[3], stalls[3];
    qint64 growthKB = 0;
    constexpr int Passes = 3;
    for (int pass = 0; pass < Passes; ++pass) {
        for (int i = 0; i < 3; ++i) {
            openRow(i);
            firsts[i] << watch.first;
            sharps[i] << watch.sharp;
            stalls[i] << app.longestMs;
            closeAll();
        }
        if (pass == 0)
            growthKB = peakKB() - before;
    }

    // The reference: Qt's reader fitting each photo into the same area, in the same process.
    QList<double> plain[3];
    qint64 plainPeakKB = 0;
    for (int i = 0; i < 3; ++i) {
        const QString path = pictures.filePath(QString("IMG_%1.jpg").arg(i + 1));
        for (int run = 0; run < Passes; ++run) {
            malloc_trim(0);
            const qint64 base = residentKB();
            resetPeak();
            QElapsedTimer clock;
            clock.start();
            const QImage decoded = plainFittedDecode(path, area);
            plain[i] << clock.nsecsElapsed() / 1e6;
            require(!decoded.isNull(), "the plain decode failed");
            plainPeakKB = std::max(plainPeakKB, peakKB() - base);
        }
    }

    const QString where = QString("%1 (%2), fitted into %3×%4")
                                  .arg(setting)
                                  .arg(QThread::idealThreadCount() > 2 ? "all cores" : "2 cores")
                                  .arg(area.width())
                                  .arg(area.height());
    for (int i = 0; i < 3; ++i) {
        const double ref = median(plain[i]);
        const QString refText = QString("plain fitted decode: %1 ms").arg(ref, 0, 'f', 1);
        const QString what = QString("%1, %2: tap to ").arg(Fixtures[i].label, where);
        emitRow(what + "first paint", median(firsts[i]), "ms", refText, ref, "≤ 50 ms");
        emitRow(what + "sharp", median(sharps[i]), "ms", refText, ref,
                QString("≤ 1.25 × + 60 ms = %1 ms").arg(1.25 * ref + 60, 0, 'f', 0));
        emitRow(QString("%1, %2: GUI thread's longest stall, worst of %3")
                        .arg(Fixtures[i].label, where)
                        .arg(Passes),
                *std::max_element(stalls[i].begin(), stalls[i].end()), "ms", refText, ref,
                "≤ 16 ms");
    }
    emitRow(QString("opening 12, 48, 108 MP in turn, %1: growth of the peak memory").arg(where),
            growthKB / 1024.0, "MB",
            QString("plain fitted decode's own peak: %1 MB").arg(plainPeakKB / 1024.0, 0, 'f', 1),
            plainPeakKB / 1024.0, "≤ 450 MB");

    // Stepping twice at once, from the 12 MP photo onto the two big ones.
    QList<double> stepFirst, stepSharp, stepStall;
    for (int pass = 0; pass < Passes; ++pass) {
        QMainWindow *image = openRow(0);
        auto *view = qobject_cast<ImageWidget *>(image->centralWidget());
        watch.arm(list->item(2)->text());
        app.reset();
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::postEvent(
                    view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
            QCoreApplication::postEvent(
                    view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
        }
        require(waitUntil([&] { return watch.sharp >= 0; }, 60000), "step never sharp");
        auto *navigator = image->findChild<PhotoNavigator *>();
        require(waitUntil([navigator] { return navigator->isAheadReady(); }, 60000),
                "the photos ahead were not decoded");
        stepFirst << watch.first;
        stepSharp << watch.sharp;
        stepStall << app.longestMs;
        closeAll();
    }
    const double ref = median(plain[2]);
    const QString refText = QString("plain fitted decode of the 108 MP: %1 ms").arg(ref, 0, 'f', 1);
    const QString what = QString("Right twice at once, 12 → 48 → 108 MP, %1: ").arg(where);
    emitRow(what + "first paint", median(stepFirst), "ms", refText, ref, "≤ 50 ms");
    emitRow(what + "sharp", median(stepSharp), "ms", refText, ref,
            QString("≤ 1.25 × + 60 ms = %1 ms").arg(1.25 * ref + 60, 0, 'f', 0));
    emitRow(what + "GUI thread's longest stall, worst of 3",
            *std::max_element(stepStall.begin(), stepStall.end()), "ms", refText, ref, "≤ 16 ms");

    // Pinching the 108 MP photo to 5 × its fit, a frame every 16 ms, and on until the sharper
    // decode of the part in view is shown.
    {
        QMainWindow *image = openRow(2);
        auto *view = qobject_cast<ImageWidget *>(image->centralWidget());
        QPointingDevice *touchscreen = QTest::createTouchDevice();
        const QPointF at(view->width() * 0.5, view->height() * 0.5);
        QSignalSpy sharpened(view, &ImageWidget::sharpened);
        app.reset();
        QElapsedTimer clock;
        clock.start();
        QTest::touchEvent(view, touchscreen)
                .press(0, (at - QPointF(20, 0)).toPoint(), view)
                .press(1, (at + QPointF(20, 0)).toPoint(), view);
        int spread = 20;
        for (; spread <= 100; spread += 2) {
            QTest::touchEvent(view, touchscreen)
                    .move(0, (at - QPointF(spread, 0)).toPoint(), view)
                    .move(1, (at + QPointF(spread, 0)).toPoint(), view);
            runFor(16);
        }
        const double pinchStall = app.longestMs;
        QTest::touchEvent(view, touchscreen)
                .release(0, (at - QPointF(spread, 0)).toPoint(), view)
                .release(1, (at + QPointF(spread, 0)).toPoint(), view);
        const double released = clock.nsecsElapsed() / 1e6;
        require(waitUntil([&] { return !view->detailRegion().isEmpty(); }, 60000),
                "no sharper decode after the pinch");
        const double sharpAfter = clock.nsecsElapsed() / 1e6 - released;
        runFor(100);
        const QString pinchWhat = QString("pinch on the 108 MP photo to %1 × its fit, %2: ")
                                          .arg(view->zoom(), 0, 'f', 1)
                                          .arg(where);
        emitRow(pinchWhat + "GUI thread's longest stall over its frames", pinchStall, "ms", refText,
                ref, "≤ 16 ms");
        emitRow(pinchWhat + "GUI thread's longest stall, frames and the sharper decode's arrival",
                app.longestMs, "ms", refText, ref, "≤ 16 ms");
        emitRow(pinchWhat
                        + QString("its end to the sharper region (%1×%2) shown")
                                  .arg(view->detailRegion().width())
                                  .arg(view->detailRegion().height()),
                sharpAfter, "ms", refText, ref, "–");
        closeAll();
    }

    // Full detail: a pinch that ends beyond one photo pixel per device pixel (the zoom stops
    // there) on the 48 MP and the 108 MP photo, then drags of most of a screen at 100 %, each
    // timed from the fingers' lift to the part in view shown from a decode at that detail.
    for (int row : {1, 2}) {
        const QString path = pictures.filePath(QString("IMG_%1.jpg").arg(row + 1));
        malloc_trim(0);
        const qint64 base = residentKB();
        resetPeak();
        QMainWindow *image = openRow(row);
        auto *view = qobject_cast<ImageWidget *>(image->centralWidget());
        QPointingDevice *touchscreen = QTest::createTouchDevice();
        const QPointF at(view->width() * 0.5, view->height() * 0.5);
        const auto fullDetailShown = [view] { return showsFullDetail(view); };
        spreadPastFullDetail(view, touchscreen);
        app.reset();
        QElapsedTimer clock;
        clock.start();
        liftPinch(view, touchscreen);
        require(waitUntil(fullDetailShown, 60000), "no full detail after the pinch");
        const double zoomMs = clock.nsecsElapsed() / 1e6;
        const double perPixel = view->zoom() * fitScale(view->photoSize(), view->size())
                * view->devicePixelRatioF();
        double stall = app.longestMs;

        // Drags right, left, down and up, a finger moving a frame every 16 ms.
        QList<double> pans;
        const QPointF moves[]
                = {{-0.8, 0}, {0.8, 0}, {0, -0.8}, {0, 0.8}, {-0.8, -0.8}, {0.8, 0.8}};
        for (const QPointF &move : moves) {
            const QPointF by(move.x() * view->width(), move.y() * view->height());
            const QPointF from = at - by / 2;
            app.reset();
            QTest::touchEvent(view, touchscreen).press(0, from.toPoint(), view);
            for (int frame = 1; frame <= 12; ++frame) {
                QTest::touchEvent(view, touchscreen)
                        .move(0, (from + by * frame / 12).toPoint(), view);
                runFor(16);
            }
            // Held still a moment first, so the lift starts no flick.
            runFor(120);
            clock.start();
            QTest::touchEvent(view, touchscreen).release(0, (from + by).toPoint(), view);
            require(waitUntil(fullDetailShown, 60000), "no full detail after a drag");
            pans << clock.nsecsElapsed() / 1e6;
            stall = std::max(stall, app.longestMs);
        }
        const double peakMB = (peakKB() - base) / 1024.0;
        closeAll();

        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        const double full = medianMs([&] { libjpegDecode(bytes, 8); }, 1);
        const QString fullText = QString("plain full-size decode: %1 ms").arg(full, 0, 'f', 1);
        const QString photoWhat = QString("%1, %2: ").arg(Fixtures[row].label, where);
        const QString zoomGoal = row == 2 ? QString("≤ 1.25 × = %1 ms").arg(1.25 * full, 0, 'f', 0)
                                          : QString("≤ 300 ms");
        emitRow(photoWhat
                        + QString("pinch to full detail (%1 device px a photo px): its end to "
                                  "the part in view shown")
                                  .arg(perPixel, 0, 'f', 2),
                zoomMs, "ms", fullText, full, zoomGoal);
        emitRow(photoWhat + "drag at 100 %: its end to the part in view shown (median of 6)",
                median(pans), "ms", fullText, full, row == 2 ? "≤ 100 ms" : "≤ 300 ms");
        emitRow(photoWhat + "drag at 100 %: slowest of 6",
                *std::max_element(pans.begin(), pans.end()), "ms", fullText, full,
                row == 2 ? "≤ 100 ms" : "≤ 300 ms");
        emitRow(photoWhat + "pinch and drags at 100 %: GUI thread's longest stall", stall, "ms",
                fullText, full, "≤ 16 ms");
        emitRow(photoWhat + "open, pinch and 6 drags at 100 %: growth of the peak memory", peakMB,
                "MB", fullText, full, "≤ 450 MB");
    }

    // A stretch of panning around the 108 MP photo at 100 %, as a user looks over it: drags of
    // varying length, direction and speed, some let go while moving (a flick), each part looked at
    // a moment once it shows, and now and then the next drag begun before it does. The parent
    // asks for it on the phone's screen, for SNAPDECK_BENCH_PAN_SECONDS (60 unless told).
    const int panSeconds = qEnvironmentVariableIntValue("SNAPDECK_PAN_CHILD_SECONDS");
    if (panSeconds > 0) {
        const QString path = pictures.filePath("IMG_3.jpg");
        malloc_trim(0);
        const qint64 base = residentKB();
        resetPeak();
        QMainWindow *image = openRow(2);
        auto *view = qobject_cast<ImageWidget *>(image->centralWidget());
        QPointingDevice *touchscreen = QTest::createTouchDevice();
        spreadPastFullDetail(view, touchscreen);
        liftPinch(view, touchscreen);
        require(waitUntil([view] { return showsFullDetail(view); }, 60000),
                "no full detail before the panning");
        QCoreApplication::processEvents();
        const qint64 startKB = residentKB();
        const double openPeakMB = (peakKB() - base) / 1024.0;
        resetPeak();

        RestWatch rests(view);
        std::mt19937 random(20260311);
        const auto uniform = [&random](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(random);
        };
        const QSize photoSize = view->photoSize();
        QList<double> shownAfter;
        int drags = 0, flicks = 0, goneOn = 0;
        app.reset();
        QElapsedTimer minute;
        minute.start();
        while (minute.elapsed() < panSeconds * 1000LL) {
            // Away from the photo's edges, where a drag towards them moves nothing.
            const QPointF centre = view->photoPointAt(QPointF(view->width(), view->height()) / 2);
            const double angle = uniform(0, 2 * M_PI);
            QPointF direction(std::cos(angle), std::sin(angle));
            const auto inward = [](double d, double at, double side) {
                if (at < side * 0.2)
                    return std::abs(d);
                return at > side * 0.8 ? -std::abs(d) : d;
            };
            direction = QPointF(inward(direction.x(), centre.x(), photoSize.width()),
                                inward(direction.y(), centre.y(), photoSize.height()));
            // The finger moves against the way the view goes.
            const double length = uniform(0.2, 0.9) * std::min(view->width(), view->height());
            const QPointF by = -direction * length;
            const int frames = int(uniform(6, 20));
            const bool flick = uniform(0, 1) < 0.4;
            const QPointF from = QPointF(view->width(), view->height()) / 2 - by / 2;
            QTest::touchEvent(view, touchscreen).press(0, from.toPoint(), view);
            for (int frame = 1; frame <= frames; ++frame) {
                QTest::touchEvent(view, touchscreen)
                        .move(0, (from + by * frame / frames).toPoint(), view);
                runFor(16);
            }
            if (!flick)
                runFor(120); // held still, so the lift starts no flick
            const double lifted = rests.clock.nsecsElapsed() / 1e6;
            QTest::touchEvent(view, touchscreen).release(0, (from + by).toPoint(), view);
            ++drags;
            flicks += flick ? 1 : 0;
            require(waitUntil([view] { return !view->isInMotion(); }, 10000),
                    "a flick did not stop");
            if (uniform(0, 1) < 0.2) {
                // On before the part shows: its decode is dropped or replaced.
                ++goneOn;
                continue;
            }
            require(waitUntil([&] { return rests.shown >= 0 && showsFullDetail(view); }, 60000),
                    "no full detail after a drag");
            // Shown before the lift, the part was in the detail already.
            shownAfter << std::max(0.0, rests.shown - std::max(lifted, rests.lastMove));
            runFor(int(uniform(0, 400)));
        }
        const double seconds = minute.elapsed() / 1000.0;
        const double stall = app.longestMs;
        const double minutePeakMB = (peakKB() - startKB) / 1024.0;
        const double wholePeakMB = std::max(openPeakMB, (peakKB() - base) / 1024.0);
        closeAll();

        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        malloc_trim(0);
        const qint64 plainBase = residentKB();
        resetPeak();
        QElapsedTimer plainClock;
        plainClock.start();
        libjpegDecode(bytes, 8);
        const double full = plainClock.nsecsElapsed() / 1e6;
        const double plainPeakMB = (peakKB() - plainBase) / 1024.0;
        const QString fullText = QString("plain full-size decode: %1 ms").arg(full, 0, 'f', 1);
        const QString peakText
                = QString("plain full-size decode's own peak: %1 MB").arg(plainPeakMB, 0, 'f', 1);
        const QString panWhat
                = QString("108 MP progressive, %1: %2 s of panning at 100 % (%3 drags, "
                          "%4 of them flicks, %5 gone on from before their part "
                          "showed): ")
                          .arg(where)
                          .arg(seconds, 0, 'f', 0)
                          .arg(drags)
                          .arg(flicks)
                          .arg(goneOn);
        emitRow(panWhat + "GUI thread's longest stall", stall, "ms", fullText, full, "≤ 16 ms");
        emitRow(panWhat
                        + QString("the view's rest to the part in view shown (median of %1)")
                                  .arg(shownAfter.size()),
                median(shownAfter), "ms", fullText, full, "≤ 100 ms");
        emitRow(panWhat + "the view's rest to the part in view shown: slowest",
                shownAfter.isEmpty() ? 0 : *std::max_element(shownAfter.begin(), shownAfter.end()),
                "ms", fullText, full, "≤ 100 ms");
        emitRow(panWhat + "growth of the peak memory from before the photo's open", wholePeakMB,
                "MB", peakText, plainPeakMB, "≤ 450 MB");
        emitRow(panWhat + "growth of the peak memory over the panning alone", minutePeakMB, "MB",
                peakText, plainPeakMB, "–");
    }

    // Baseline photos with restart markers, added to the folder last so that the rows before
    // measure as they did: their fitted decode in bands on the pool, beside Qt's reader.
    for (int i = 0; i < 2; ++i) {
        require(QFile::copy(work + "/" + RestartFixtures[i].name,
                            pictures.filePath(QString("IMG_%1.jpg").arg(4 + i))),
                "could not copy a photo");
    }
    // Tapped once their thumbnails show, as the others were.
    require(waitUntil([list] { return list->count() == 5 && thumbnailsShown(list, 3, 5); }, 120000),
            "the photos with restart markers were not listed with their thumbnails");
    // Five each, not three: the first tap comes after the folder has been at rest for seconds,
    // and for the first tens of milliseconds after a rest the cores run at about half speed (on
    // this machine), which one tap in three would carry into the median.
    constexpr int RestartPasses = 5;
    for (int i = 0; i < 2; ++i) {
        QList<double> first, sharp, stall, plainMs;
        for (int pass = 0; pass < RestartPasses; ++pass) {
            openRow(3 + i);
            first << watch.first;
            sharp << watch.sharp;
            stall << app.longestMs;
            closeAll();
        }
        const QString path = pictures.filePath(QString("IMG_%1.jpg").arg(4 + i));
        for (int run = 0; run < RestartPasses; ++run) {
            QElapsedTimer clock;
            clock.start();
            require(!plainFittedDecode(path, area).isNull(), "the plain decode failed");
            plainMs << clock.nsecsElapsed() / 1e6;
        }
        const double plainRef = median(plainMs);
        const QString plainText = QString("plain fitted decode: %1 ms").arg(plainRef, 0, 'f', 1);
        const QString tapWhat = QString("%1, %2: tap to ").arg(RestartFixtures[i].label, where);
        emitRow(tapWhat + "first paint", median(first), "ms", plainText, plainRef, "≤ 50 ms");
        emitRow(tapWhat + "sharp", median(sharp), "ms", plainText, plainRef, "< 1 × (beats it)");
        emitRow(QString("%1, %2: GUI thread's longest stall, worst of %3")
                        .arg(RestartFixtures[i].label, where)
                        .arg(RestartPasses),
                *std::max_element(stall.begin(), stall.end()), "ms", plainText, plainRef,
                "≤ 16 ms");
    }
    return 0;
}

void benchPhotoWindowScreens(const QString &work, Report &report)
{
    for (const Fixture &fixture : Fixtures) {
        const QString path = work + "/" + fixture.name;
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "making %s\n", fixture.name);
            require(writeCameraLikeJpeg(path, fixture.size, fixture.progressive),
                    "cannot write a photo");
        }
    }
    for (const Fixture &fixture : RestartFixtures) {
        const QString path = work + "/" + fixture.name;
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "making %s\n", fixture.name);
            require(writeCameraLikeJpeg(path, fixture.size, false, true), "cannot write a photo");
        }
    }
    const bool confinedToo = qgetenv("SNAPDECK_BENCH_CONFINED") != "0";
    for (const Screen &screen : Screens) {
        const QString config = QString("%1/screen-%2.json").arg(work, screen.name);
        {
            QFile file(config);
            require(file.open(QIODevice::WriteOnly), "cannot write the screen description");
            file.write(
                    QString("{\"screens\": [{\"name\": \"%1\", \"x\": 0, \"y\": 0, \"width\": %2, "
                            "\"height\": %3, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
                            "\"dpr\": %4}]}\n")
                            .arg(screen.name)
                            .arg(screen.width)
                            .arg(screen.height)
                            .arg(screen.dpr)
                            .toUtf8());
        }
        for (bool confined : {false, true}) {
            if (confined && !confinedToo)
                continue;
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
            env.remove("QT_SCALE_FACTOR");
            // The stretch of panning runs on the phone's screen, the one the goal names.
            const QByteArray pan = qEnvironmentVariableIsSet("SNAPDECK_BENCH_PAN_SECONDS")
                    ? qgetenv("SNAPDECK_BENCH_PAN_SECONDS")
                    : QByteArray("60");
            env.insert("SNAPDECK_PAN_CHILD_SECONDS",
                       screen.dpr > 1 ? QString::fromLatin1(pan) : QString("0"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList arguments {"--photo-window-child", work, screen.label};
            if (confined) {
                arguments.prepend(QCoreApplication::applicationFilePath());
                arguments = QStringList {"-c", twoCores()} + arguments;
                child.start("taskset", arguments);
            } else {
                child.start(QCoreApplication::applicationFilePath(), arguments);
            }
            require(child.waitForFinished(30 * 60 * 1000) && child.exitCode() == 0,
                    "the photo window child failed");
            const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
            for (const QString &line : lines) {
                const QStringList f = line.split('\t');
                if (f.size() != 7 || f.first() != "ROW")
                    continue;
                report.row(f.at(1), f.at(2).toDouble(), f.at(3), f.at(4), f.at(5).toDouble(),
                           f.at(6));
            }
        }
    }
}
