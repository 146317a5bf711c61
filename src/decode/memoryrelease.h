// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// Decoding frees much more than the browser keeps: a photo's bytes, the decoder's buffers, pixels
// decoded at one size and scaled to another. The C library keeps what a thread freed for that
// thread's next allocation, and a browser that rests in the background would hold tens of MB it
// no longer uses. Two things give it back:
// - Buffers of BigBufferBytes and more are mapped on their own, and unmapped as they are freed.
//   glibc would otherwise raise that threshold each time such a buffer is freed, up to 32 MB, so
//   that after the first photo every file's bytes and every decode stayed in the heap.
// - Once decoding has ended, what the heap holds free is handed back (malloc_trim), on a thread
//   of its own, once the work has been quiet for a moment.
// For measuring what each saves, SNAPDECK_MEMORY_RELEASE=0 turns both off, =mmap keeps only the
// first and =trim only the second.

namespace MemoryRelease {

// From this size on, a buffer is mapped on its own (the C library's mmap threshold).
constexpr int BigBufferBytes = 1024 * 1024;
// Work that ended and began again within this long is one stretch of work, trimmed once: longer
// than the thumbnail sequence's 500 ms between requests, so its whole walk is one.
constexpr int QuietMs = 1000;
// However long the work goes on, what it freed goes back at least this often.
constexpr int LongestWaitMs = 10000;

// Fixes the allocator's mmap threshold at BigBufferBytes, unless the user set one of their own
// (MALLOC_MMAP_THRESHOLD_ or GLIBC_TUNABLES). Call it once where a program starts, before any
// thread does.
void setUp();

// Whether SNAPDECK_MEMORY_RELEASE leaves each on (both are by default).
bool mapsBigBuffers();
bool trimsWhenIdle();

// Trims done so far, and how long the last one took, for tests and benchmarks.
int trimCount();
double lastTrimMs();

} // namespace MemoryRelease

// Decoding work has ended (a pool or a queue has gone idle, a photo window has gone): the memory it
// freed goes back to the system once nothing has decoded for MemoryRelease::QuietMs, or at the
// latest LongestWaitMs after the first such call. Cheap; call it from the application's thread,
// as often as work ends. Without an application, it trims at once.
void releaseFreedMemory();
