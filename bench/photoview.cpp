// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "photoview.h"

#include "benchsupport.h"
#include "browser/mainwindow.h"
#include "browser/photonavigator.h"
#include "decode/photoreader.h"
#include "imageview/imagewidget.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <malloc.h>

namespace {

constexpr QSize PhotoSize(4000, 3000);

// Notes the time of the first paint of a photo widget after it is armed.
class FirstPaint : public QObject
{
public:
    QElapsedTimer clock;
    double ms = -1;
    void arm()
    {
        ms = -1;
        clock.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ms < 0 && qobject_cast<ImageWidget *>(watched))
            ms = clock.nsecsElapsed() / 1e6;
        return false;
    }
};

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

// A browser over photos, maximized as on a handheld, so the photo window gets the same size.
struct Browser
{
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

    QMainWindow *open(int row)
    {
        list->setCurrentRow(row);
        QMetaObject::invokeMethod(window.data(), "openCurrentItem");
        require(QTest::qWaitFor([this] { return TestSupport::imageWindows(*window).size() == 1; }),
                "no photo window");
        QMainWindow *image = TestSupport::imageWindows(*window).first();
        require(QTest::qWaitForWindowExposed(image), "photo window not shown");
        return image;
    }

    void close()
    {
        for (QMainWindow *image : TestSupport::imageWindows(*window))
            image->close();
        require(QTest::qWaitFor([this] { return TestSupport::imageWindows(*window).isEmpty(); }),
                "photo window not closed");
    }

    TestSupport::PicturesFolder pictures;
    QScopedPointer<MainWindow> window;
    QListWidget *list = nullptr;
};

ImageWidget *viewOf(QMainWindow *image)
{
    return image ? qobject_cast<ImageWidget *>(image->centralWidget()) : nullptr;
}

// The time one input event takes on the GUI thread, its paint included.
double blockMs(ImageWidget *view, QEvent *event)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::sendEvent(view, event);
    view->repaint();
    return clock.nsecsElapsed() / 1e6;
}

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
        // The widget waits SharpenDelay for another step before it decodes; both sides count it.
        constexpr double wait = 150;
        const double full = medianMs([&] { libjpegDecode(bytes, 8); }, 3);
        report.row("pinch to 4× fit: its end to the sharp photo shown (decoded off the GUI thread)",
                   median(sharp), "ms",
                   QString("150 ms wait + libjpeg at 8/8: %1 ms").arg(wait + full, 0, 'f', 2),
                   wait + full, "–");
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
