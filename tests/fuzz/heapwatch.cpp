// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "heapwatch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#    define SNAPDECK_SANITIZER_HEAP 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
#        define SNAPDECK_SANITIZER_HEAP 1
#    endif
#endif

namespace {

// Signed: blocks made before the hooks were in place may be given back after, so the count is
// only meaningful as a difference, which is all it is used for.
std::atomic<long long> inUse {0};
std::atomic<long long> peak {0};

// Called from inside the allocator: no allocation, no locks, no stdio.
void allocated(size_t size)
{
    const long long now = inUse.fetch_add(static_cast<long long>(size), std::memory_order_relaxed)
            + static_cast<long long>(size);
    long long seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) { }
}

void released(size_t size)
{
    inUse.fetch_sub(static_cast<long long>(size), std::memory_order_relaxed);
}

[[noreturn]] void fail(const char *message, size_t length)
{
    [[maybe_unused]] const ssize_t written = ::write(2, message, length);
    std::abort();
}

} // namespace

#if defined(SNAPDECK_SANITIZER_HEAP)

// The sanitizer runtime's allocator interface; declared here, since gcc does not ship its header.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                              void (*freeHook)(const volatile void *));
size_t __sanitizer_get_allocated_size(const volatile void *pointer);
}

namespace {

void mallocHook(const volatile void *, size_t size)
{
    allocated(size);
}

void freeHook(const volatile void *pointer)
{
    if (pointer)
        released(__sanitizer_get_allocated_size(pointer));
}

const bool hooked = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook) != 0;

} // namespace

#elif defined(__GLIBC__)

// A plain build counts the heap in the allocator's own entry points, which the program's
// definitions take over from the C library's for every library in the process.
#    include <malloc.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);
}

namespace {

void *counted(void *pointer)
{
    if (pointer)
        allocated(malloc_usable_size(pointer));
    return pointer;
}

// One allocation beyond the ceiling is a finding before it is even made.
void refuseBeyondCeiling(size_t size)
{
    static const char message[] = "allocation above the heap ceiling\n";
    if (size > FuzzSupport::HeapCeilingBytes)
        fail(message, sizeof message - 1);
}

} // namespace

extern "C" void *malloc(size_t size)
{
    refuseBeyondCeiling(size);
    return counted(__libc_malloc(size));
}

extern "C" void *calloc(size_t count, size_t size)
{
    if (size != 0 && count > FuzzSupport::HeapCeilingBytes / size)
        refuseBeyondCeiling(FuzzSupport::HeapCeilingBytes + 1);
    return counted(__libc_calloc(count, size));
}

extern "C" void *realloc(void *pointer, size_t size)
{
    refuseBeyondCeiling(size);
    const size_t before = pointer ? malloc_usable_size(pointer) : 0;
    void *moved = __libc_realloc(pointer, size);
    if (moved || size == 0)
        released(before);
    return counted(moved);
}

extern "C" void free(void *pointer)
{
    if (pointer)
        released(malloc_usable_size(pointer));
    __libc_free(pointer);
}

extern "C" void *memalign(size_t alignment, size_t size)
{
    refuseBeyondCeiling(size);
    return counted(__libc_memalign(alignment, size));
}

extern "C" void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

extern "C" int posix_memalign(void **result, size_t alignment, size_t size)
{
    void *pointer = memalign(alignment, size);
    if (!pointer)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}

extern "C" void *valloc(size_t size)
{
    return memalign(size_t(::sysconf(_SC_PAGESIZE)), size);
}

#endif

namespace FuzzSupport {

long long heapInUse()
{
    return inUse.load(std::memory_order_relaxed);
}

long long heapPeak()
{
    return peak.load(std::memory_order_relaxed);
}

void resetHeapPeak()
{
    peak.store(inUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

namespace {

std::atomic<long long> largestInput {0};

void reportLargestInput()
{
    std::fprintf(stderr, "largest heap for one input: %.1f MB\n",
                 double(largestInput.load()) / (1024 * 1024));
}

} // namespace

HeapCeiling::HeapCeiling()
    : start(heapInUse())
{
    static const bool reporting = std::atexit(reportLargestInput) == 0;
    (void)reporting;
    resetHeapPeak();
}

HeapCeiling::~HeapCeiling()
{
    static const char message[] = "contract broken: one input took more heap than the ceiling\n";
    const long long taken = heapPeak() - start;
    if (taken > largestInput.load(std::memory_order_relaxed))
        largestInput.store(taken, std::memory_order_relaxed);
    if (taken > static_cast<long long>(HeapCeilingBytes))
        fail(message, sizeof message - 1);
}

} // namespace FuzzSupport
