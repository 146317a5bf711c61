// The fuzzer refuses any single allocation above the decoder's memory ceiling and its headroom;
// the regression runner holds the inputs to the same limit in a plain build, where nothing else
// would notice an allocation that is made and then never touched. Sanitizer builds replace the
// allocator themselves and are held to it by ASAN_OPTIONS=max_allocation_size_mb instead.
#include <cstddef>
#include <cstdlib>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#    define SNAPDECK_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
#        define SNAPDECK_OWN_ALLOCATOR 1
#    endif
#endif

#if !defined(SNAPDECK_OWN_ALLOCATOR) && defined(__GLIBC__)

extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *pointer, size_t size);

namespace {

constexpr size_t CeilingBytes = size_t(384 + 64) * 1024 * 1024;

void check(size_t size)
{
    if (size > CeilingBytes) {
        // Straight to the descriptor: stdio may itself be what is allocating.
        static const char message[] = "allocation above the memory ceiling\n";
        [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
        std::abort();
    }
}

} // namespace

extern "C" void *malloc(size_t size)
{
    check(size);
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size)
{
    if (size != 0 && count > CeilingBytes / size)
        check(CeilingBytes + 1);
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *pointer, size_t size)
{
    check(size);
    return __libc_realloc(pointer, size);
}

#endif
