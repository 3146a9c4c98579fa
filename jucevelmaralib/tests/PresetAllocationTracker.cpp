// Replaces the global operator new of the test program to record the largest request.
// Sanitizer builds keep their own allocator (shared libraries would mix the two).
#include "PresetTestSupport.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVRIN_TRACK_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVRIN_TRACK_ALLOCATIONS 0
#endif
#endif
#ifndef TAVRIN_TRACK_ALLOCATIONS
#define TAVRIN_TRACK_ALLOCATIONS 1
#endif

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> gTracking{false};
std::atomic<std::size_t> gLargest{0};
}  // namespace

namespace tavrin::test
{
bool AllocationTrackingAvailable()
{
    return TAVRIN_TRACK_ALLOCATIONS != 0;
}

void StartAllocationTracking()
{
    gLargest = 0;
    gTracking = true;
}

std::size_t StopAllocationTracking()
{
    gTracking = false;
    return gLargest;
}
}  // namespace tavrin::test

#if TAVRIN_TRACK_ALLOCATIONS
void* operator new(std::size_t size)
{
    if (gTracking.load(std::memory_order_relaxed))
    {
        std::size_t seen = gLargest.load();
        while (size > seen && !gLargest.compare_exchange_weak(seen, size))
        {
        }
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif
