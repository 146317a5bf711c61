// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// What the benchmarks share: timing, memory readings, libjpeg's own decode as a reference, and the
// table the figures go to.

constexpr int Runs = 7;

// The median wall time of runs calls of work, in milliseconds.
double medianMs(const std::function<void()> &work, int runs = Runs);

// The two cores the confined rows run on (taskset -c), SNAPDECK_BENCH_TWO_CORES or "0,1": two
// benchmarks run side by side each need their own.
QString twoCores();

// The process's resident memory, in KB.
qint64 residentKB();

// libjpeg-turbo's own decode at scale_num/8, into RGB rows: what the reader can at best be.
int libjpegDecode(const QByteArray &data, int scaleNum);

// The scale libjpeg decodes at for a target: the smallest n/8 that still covers it.
int scaleFor(const QSize &image, const QSize &target);

// Rows of the report's table, each printed as it is added.
class Report
{
public:
    void row(const QString &what, double value, const QString &unit, const QString &reference,
             double referenceValue, const QString &goal);
    QStringList lines;
};
