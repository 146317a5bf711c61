// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "benchsupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>

// Collects the raw figures for the benchmarks and turns them into table rows: wall-clock medians,
// the process's resident memory, and a plain libjpeg decode to compare against. The functions keep
// no state between calls; a caller passes its figures to a Report, which prints each row and also
// keeps it for the report file.
double medianMs(const std::function<void()> &work, int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times << clock.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    // With seven runs this is index 3, the fourth fastest; an even count gives the upper of the
    // two middle times. runs must be at least 1.
    return times.at(times.size() / 2);
}

QString twoCores()
{
    const QString cores = qEnvironmentVariable("SNAPDECK_BENCH_TWO_CORES");
    return cores.isEmpty() ? QStringLiteral("0,1") : cores;
}

qint64 residentKB()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line holds the label, padding, the number and its unit, so the first word after the
        // label is the number. Without such a line the result is -1.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// libjpeg-turbo's own decode at scale_num/8, into RGB rows: what the reader can at best be.
int libjpegDecode(const QByteArray &data, int scaleNum)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    // The header sets default output parameters, so scale and colour space are set after it and
    // before decompression starts.
    jpeg_read_header(&info, TRUE);
    info.scale_num = static_cast<unsigned>(scaleNum);
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    // BGRX takes four bytes per pixel; the one row is overwritten by each scanline.
    QByteArray row(int(info.output_width * 4), '\0');
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows, 1);
    const int width = int(info.output_width);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return width;
}

// The scale libjpeg decodes at for a target: the smallest n/8 that still covers it.
int scaleFor(const QSize &image, const QSize &target)
{
    // For a 4000×3000 image, 100×100 gives 1 (500×375), while 800×480 gives 2 (1000×750), because
    // 500 is too narrow.
    for (int n = 1; n <= 8; ++n) {
        if (image.width() * n / 8 >= target.width() && image.height() * n / 8 >= target.height())
            return n;
    }
    return 8;
}

void Report::row(const QString &what, double value, const QString &unit, const QString &reference,
                 double referenceValue, const QString &goal)
{
    // A reference of 0 means there is none, so the ratio becomes a dash instead of a division by
    // zero.
    const QString ratio = referenceValue > 0
            ? QString::number(value / referenceValue, 'f', 2) + " ×"
            : QString("–");
    const QString line
            = QString("| %1 | %2 %3 | %4 | %5 | %6 |")
                      .arg(what, QString::number(value, 'f', 2), unit, reference, ratio, goal);
    lines << line;
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}
