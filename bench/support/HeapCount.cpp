/*
 * Replaces the C allocation functions, passes each call on to glibc's own entry points and keeps
 * the bytes in use and their peak in two atomics, since threads allocate concurrently. A block's
 * usable size is asked for both when it is counted and when it is released, so no size has to be
 * stored beside it.
 */
#include "HeapCount.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *__libc_memalign(size_t, size_t);
}

namespace {

std::atomic<long long> gHeapInUse {0};
std::atomic<long long> gHeapPeak {0};

void CountAllocation(void *pointer)
{
    if (!pointer)
        return;
    const auto bytes = static_cast<long long>(malloc_usable_size(pointer));
    const long long now = gHeapInUse.fetch_add(bytes) + bytes;
    long long peak = gHeapPeak.load();
    // A failed exchange loads the current peak, so the loop ends once another thread has stored
    // one at least as high.
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) { }
}

void CountRelease(void *pointer)
{
    if (pointer)
        gHeapInUse.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)));
}

} // namespace

extern "C" {
void *malloc(size_t size)
{
    void *pointer = __libc_malloc(size);
    CountAllocation(pointer);
    return pointer;
}
void *calloc(size_t count, size_t size)
{
    void *pointer = __libc_calloc(count, size);
    CountAllocation(pointer);
    return pointer;
}
void *realloc(void *old, size_t size)
{
    // Counted out first, because the old block's size can't be read once it has been moved or
    // freed.
    CountRelease(old);
    void *pointer = __libc_realloc(old, size);
    CountAllocation(pointer);
    // A null result for size 0 means the block was freed, so it is counted again only when a real
    // request failed.
    if (!pointer && size && old)
        CountAllocation(old); // the old block stays
    return pointer;
}
void free(void *pointer)
{
    CountRelease(pointer);
    __libc_free(pointer);
}
void *memalign(size_t alignment, size_t size)
{
    void *pointer = __libc_memalign(alignment, size);
    CountAllocation(pointer);
    return pointer;
}
void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void **result, size_t alignment, size_t size)
{
    void *pointer = memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}

namespace SurfexBench {

long long HeapInUse()
{
    return gHeapInUse.load();
}

long long HeapPeak()
{
    return gHeapPeak.load();
}

void ResetHeapPeak()
{
    gHeapPeak.store(gHeapInUse.load());
}

} // namespace SurfexBench
