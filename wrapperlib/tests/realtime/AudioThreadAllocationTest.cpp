// Counts heap allocations made by the thread that runs audio blocks: operator new and the C
// allocator are replaced for this test program, counting only while a block runs on the
// counting thread. Thousands of blocks with host automation, MIDI, queued values and data,
// engine output values and messages, and load reports must allocate nothing.

#include "../BlockExchangeSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVRIN_COUNT_ALLOCATIONS 0
#else
#define TAVRIN_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local bool tCounting = false;
std::atomic<uint64_t> gAllocations{0};

inline void Counted()
{
    if (tCounting)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if TAVRIN_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t size)
{
    Counted();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    Counted();
    return __libc_calloc(count, size);
}
void* realloc(void* data, size_t size)
{
    Counted();
    return __libc_realloc(data, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    Counted();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    Counted();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
}

void* operator new(size_t size)
{
    Counted();
    void* data = __libc_malloc(size ? size : 1);
    if (!data)
        throw std::bad_alloc();
    return data;
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, std::nothrow_t const&) noexcept
{
    Counted();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, std::nothrow_t const&) noexcept
{
    return operator new(size, std::nothrow);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    Counted();
    void* data = __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
    if (!data)
        throw std::bad_alloc();
    return data;
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void operator delete(void* data) noexcept
{
    std::free(data);
}
void operator delete[](void* data) noexcept
{
    std::free(data);
}
void operator delete(void* data, size_t) noexcept
{
    std::free(data);
}
void operator delete[](void* data, size_t) noexcept
{
    std::free(data);
}
void operator delete(void* data, std::align_val_t) noexcept
{
    std::free(data);
}
void operator delete[](void* data, std::align_val_t) noexcept
{
    std::free(data);
}
void operator delete(void* data, size_t, std::align_val_t) noexcept
{
    std::free(data);
}
void operator delete[](void* data, size_t, std::align_val_t) noexcept
{
    std::free(data);
}
#endif

using namespace enginetest;

namespace
{
TEST(AudioThread, CountingSeesAllocations)
{
#if !TAVRIN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off under the sanitizers";
#endif
    uint64_t const before = gAllocations.load();
    tCounting = true;
    void* volatile data = std::malloc(16);
    int* volatile object = new int(3);
    tCounting = false;
    std::free(data);
    delete object;
    EXPECT_EQ(gAllocations.load() - before, 2u);
}

TEST(AudioThread, BlocksAllocateNothing)
{
#if !TAVRIN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off under the sanitizers";
#endif
    Rig rig;
    ASSERT_TRUE(rig.Command("echo 4"));
    ASSERT_TRUE(rig.Command("echo 5"));
    ASSERT_TRUE(rig.Command("echo 1"));
    HostBlock block(256);
    block.mChanges.Add(kGain, {{0, 0.2}, {100, 0.4}, {200, 0.6}});
    block.mChanges.Add(kWave, {{0, 0.3}, {128, 0.9}});
    block.mChanges.Add(999, {{0, 0.5}});     // unknown: counted
    block.mChanges.Add(kMissing, {{0, 0.5}}); // not connected: counted
    for (int i = 0; i < 4; ++i)
    {
        block.mEvents.mEvents.push_back(HostEvents::Note(true, i * 10, static_cast<Steinberg::int16>(60 + i), 0.8f));
        block.mEvents.mEvents.push_back(HostEvents::Note(false, 200 + i, static_cast<Steinberg::int16>(60 + i), 0.1f));
    }
    block.mEvents.mEvents.push_back(HostEvents::Note(true, 3, 200, 0.8f)); // out of range: counted

    uint64_t allocations = 0;
    constexpr int kBlocks = 5000;
    for (int i = 0; i < kBlocks; ++i)
    {
        // The host's UI thread's share, not counted: values and data for the engine.
        float const value = static_cast<float>(i % 100) / 100.0f;
        rig.mData->PushParamDataFromProcessorNotify(kSpare, &value, 4, rig.mManager);
        if (i % 10 == 0)
            rig.mData->PushParamDataFromProcessorNotify(kData, "data", 4, rig.mManager);
        if (i % 500 == 0)
            rig.Command("emitmessage 4 300 burst");

        uint64_t const before = gAllocations.load();
        tCounting = true;
        rig.mMixer.Process(block.Data(256));
        tCounting = false;
        allocations += gAllocations.load() - before;
    }
    EXPECT_EQ(allocations, 0u);
    // The blocks did carry traffic both ways.
    EXPECT_TRUE(tavrin::test::WaitFor([&] { return !rig.mProcessor.Sent(kData).empty(); }));
    EXPECT_GT(rig.mMixer.GetAverageLoad(), 0.0f);
    EXPECT_GT(rig.mData->TotalCount(BlockEvent::kNoteOn), 0u);
    EXPECT_GT(rig.mData->TotalCount(BlockEvent::kParamUnknown), 0u);
    EXPECT_GT(rig.mData->TotalCount(BlockEvent::kOutputMessageOverflow), 0u);
}
}  // namespace
