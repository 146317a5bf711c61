// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/decodecounts.h"

#include <atomic>

namespace {
// Running totals for the whole process, added to without a lock from whichever threads decode;
// nothing resets them, so work is measured as a difference between two reads.
std::atomic<quint64> wholeCount {0};
std::atomic<quint64> regionPixelCount {0};
} // namespace

quint64 DecodeCounts::wholeDecodes()
{
    return wholeCount.load();
}

quint64 DecodeCounts::regionPixels()
{
    return regionPixelCount.load();
}

void DecodeCounts::countWholeDecode()
{
    // Relaxed order loses no additions; it just orders no other data.
    wholeCount.fetch_add(1, std::memory_order_relaxed);
}

void DecodeCounts::countRegionPixels(quint64 pixels)
{
    regionPixelCount.fetch_add(pixels, std::memory_order_relaxed);
}
