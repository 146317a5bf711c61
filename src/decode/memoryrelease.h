// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// Decoding frees much more than the browser keeps: a photo's bytes, the decoder's buffers, pixels
// decoded at one size and scaled to another. glibc keeps what a thread frees in that thread's own
// arena, at the top of its heap, where malloc_trim does not reach, and the thresholds that would
// give it back climb with every big buffer freed: a browser resting in the background held tens
// of MB for each thread that had decoded. Two things give it back:
// - Every thread allocates from the one main arena (M_ARENA_MAX 1), whose free chunks and top
//   malloc_trim does reach; glibc's own thresholds stay as they are, so a decode reuses the warm
//   pages the last one freed.
// - Once decoding has been quiet for a moment, what the heap holds free is handed back
//   (malloc_trim), on a thread of its own.
// A fixed mmap threshold of BigBufferBytes gives as much back, but each decode then touches fresh
// pages, 7-13 % slower for a 12 MP photo, and the first screen's thumbnails 10-25 % later.
// Where the user set the allocator up (MALLOC_* or glibc.malloc tunables), nothing is changed.
// For measuring, SNAPDECK_MEMORY_RELEASE chooses: 0 neither, "trim" the trim alone, "mmap" the
// fixed threshold alone, "mmaptrim" the fixed threshold with the trim, "arena" (as by default) the
// one arena with the trim.

namespace MemoryRelease {

// From this size on, a buffer is mapped on its own (the C library's mmap threshold), where that is
// chosen.
constexpr int BigBufferBytes = 1024 * 1024;
// Work that ended and began again within this long is one stretch of work, trimmed once when it
// ends: longer than the thumbnail sequence's 500 ms between requests, so its whole walk is one.
// Not sooner: the trim holds the one arena's lock for milliseconds (8-10 ms after 40 photos here),
// which a GUI thread taking a delivery meanwhile waits for, and what a stretch frees is the next
// decode's warm memory, in the one arena, so it does not pile up while the work goes on.
constexpr int QuietMs = 1000;

// Sets the allocator up as SNAPDECK_MEMORY_RELEASE chooses (by default the one arena), unless the
// user set it up themselves (a MALLOC_* variable glibc reads, or glibc.malloc tunables in
// GLIBC_TUNABLES). Call it once where a program starts, before any thread does.
void setUp();

// What SNAPDECK_MEMORY_RELEASE leaves on: by default the one arena and the trim.
bool sharesOneArena();
bool mapsBigBuffers();
bool trimsWhenIdle();

// Trims done so far, and how long the last one took, for tests and benchmarks.
int trimCount();
double lastTrimMs();

} // namespace MemoryRelease

// Decoding work has ended (a pool or a queue has gone idle, a photo window has gone): the memory it
// freed goes back to the system once no work has ended for MemoryRelease::QuietMs. Cheap; call it
// from the application's thread, as often as work ends. Without an application, it trims at once.
void releaseFreedMemory();
