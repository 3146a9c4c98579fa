// Counts heap allocations made by the thread that runs audio blocks: operator new and the C
// allocator are replaced for this test program, counting only while a block runs on the
// counting thread. Thousands of blocks with host automation, MIDI, queued values and data,
// engine output values and messages, and load reports must allocate nothing, in the block
// exchange alone and in whole process() calls of the audio processor.

#include "../BlockExchangeSupport.h"
#include "../processor/ProcessorTestSupport.h"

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
// The flag is per thread, so allocations that other threads make while a block runs here are not
// counted. A plain bool with a constant initial value needs no set-up code, which matters because
// it is read inside malloc itself.
thread_local bool tCounting = false;
// This only grows and is not reset between tests, so each test takes the difference between two
// loads.
std::atomic<uint64_t> gAllocations{0};

// This runs inside every replaced allocation function, so it must not allocate itself: that would
// call it again without end.
inline void Counted()
{
    if (tCounting)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if TAVRIN_COUNT_ALLOCATIONS
extern "C" {
// These are glibc's own entry points. Calling them from the replacements reaches the real
// allocator without coming back into the functions below. Because free is not replaced, it has to
// receive memory that came from this same allocator.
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
// Unlike malloc, this reports failure through its return value, so the result is tested after the
// store and turned into ENOMEM.
int posix_memalign(void** out, size_t alignment, size_t size)
{
    Counted();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
}

// The memory comes straight from glibc and not from the malloc above, otherwise one new would
// count twice. A size of 0 is raised to 1 because operator new must return a distinct non-null
// pointer even then.
void* operator new(size_t size)
{
    Counted();
    void* data = __libc_malloc(size ? size : 1);
    if (!data)
        throw std::bad_alloc();
    return data;
}
// The array form leaves the counting to the single-object form, so a new[] is counted once.
void* operator new[](size_t size)
{
    return operator new(size);
}
// On failure this form hands back null where the throwing one raises bad_alloc.
void* operator new(size_t size, std::nothrow_t const&) noexcept
{
    Counted();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, std::nothrow_t const&) noexcept
{
    return operator new(size, std::nothrow);
}
// This form is chosen for types aligned more strictly than the default, so that they are counted
// too.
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
// All the delete forms end in free, which fits every new form above, the aligned ones included,
// since all their memory comes from glibc. Releasing memory is not counted.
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
// This proves that the replacements are really in use: if they were not linked in, the zero counts
// expected by the other tests would mean nothing. One malloc and one new must give exactly 2.
TEST(AudioThread, CountingSeesAllocations)
{
#if !TAVRIN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off under the sanitizers";
#endif
    uint64_t const before = gAllocations.load();
    tCounting = true;
    // The volatile pointers keep the optimiser from removing an allocation whose result is
    // otherwise unused.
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
        // Each of the four notes starts and ends within the 256-sample block: for i = 3, pitch 63
        // goes on at offset 30 and off at 203. The list is filled before the loop, so its growth
        // stays outside the counted section.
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
        // The value steps through 0.00 to 0.99 and repeats. The flag is still off here, so this
        // push may allocate.
        rig.mData->PushParamDataFromProcessorNotify(kSpare, &value, 4, rig.mManager);
        if (i % 10 == 0)
            rig.mData->PushParamDataFromProcessorNotify(kData, "data", 4, rig.mManager);
        if (i % 500 == 0)
            rig.Command("emitmessage 4 300 burst");

        // The flag encloses the block call alone. Anything more between the two assignments, such
        // as a test macro or a string, could add allocations that are not the block's.
        uint64_t const before = gAllocations.load();
        tCounting = true;
        rig.mMixer.Process(block.Data(256));
        tCounting = false;
        allocations += gAllocations.load() - before;
    }
    EXPECT_EQ(allocations, 0u);
    // The blocks did carry traffic both ways.
    EXPECT_TRUE(tavrin::test::WaitFor([&] { return !rig.mProcessor.Sent(kData).empty(); }));
    // These checks guard against a hollow pass: a block that skipped its work would allocate
    // nothing either.
    EXPECT_GT(rig.mMixer.GetAverageLoad(), 0.0f);
    EXPECT_GT(rig.mData->TotalCount(BlockEvent::kNoteOn), 0u);
    EXPECT_GT(rig.mData->TotalCount(BlockEvent::kParamUnknown), 0u);
    EXPECT_GT(rig.mData->TotalCount(BlockEvent::kOutputMessageOverflow), 0u);
}

class ProcessorAllocation : public processortest::ProcessorFixture
{
};

TEST_F(ProcessorAllocation, WholeProcessCallsAllocateNothing)
{
#if !TAVRIN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off under the sanitizers";
#endif
    namespace pt = processortest;
    namespace Vst = Steinberg::Vst;
    UseContent();
    pt::PluginInstance* instance = Make(pt::Connection::kProxy);
    ASSERT_TRUE(instance);
    pt::RecordingController& controller = Controller(*instance);
    // Engine feedback: data messages and "spare" changes come back as outputs.
    ASSERT_TRUE(controller.EditText(pt::kCommand, "echo 4"));
    ASSERT_TRUE(controller.EditText(pt::kCommand, "echo 5"));

    // The block is built once and reused, so the points and events added below are offered again
    // in every call.
    pt::ProcessBlock block(256, {2}, {}, 48000.0);
    for (int p = 0; p < 8; ++p)
    {
        // Eight points per parameter lie at offsets 0, 30 and so on up to 210, with values from 0
        // to 0.875. The second parameter's points come one sample later, so the two never share an
        // offset.
        block.inputChanges().addPoint(pt::kGain, p * 30, p / 8.0);
        block.inputChanges().addPoint(pt::kWave, p * 30 + 1, p / 8.0);
    }
    block.inputChanges().addPoint(0x7FFFFFF0u, 0, 0.5); // unknown: counted
    // The event below stores only a pointer to these bytes, so they must outlive all the process
    // calls.
    static uint8_t const kControlChange[3] = {0xB0, 1, 64};
    for (int i = 0; i < 4; ++i)
    {
        block.inputEvents().addNoteOn(i * 10, static_cast<Steinberg::int16>(60 + i), 0.8f);
        block.inputEvents().addNoteOff(200 + i, static_cast<Steinberg::int16>(60 + i));
    }
    Vst::Event cc{};
    cc.type = Vst::Event::kDataEvent;
    cc.sampleOffset = 50;
    cc.data.size = 3;
    cc.data.bytes = kControlChange;
    block.inputEvents().addEvent(cc);
    Vst::Event pressure{};
    pressure.type = Vst::Event::kPolyPressureEvent;
    pressure.polyPressure = Vst::PolyPressureEvent{1, 60, 0.5f, -1};
    block.inputEvents().addEvent(pressure);
    block.inputEvents().addNoteOn(3, 200, 0.8f); // out of range: counted

    uint64_t allocations = 0;
    constexpr int kBlocks = 5000;
    for (int i = 0; i < kBlocks; ++i)
    {
        // The host UI thread's share, not counted: editor edits that go to the engine.
        if (i % 10 == 0)
            controller.EditFloat(pt::kSpare, static_cast<float>(i % 100) / 100.0f);
        if (i % 50 == 0)
            controller.EditText(pt::kData, "edit" + std::to_string(i % 7));
        if (i % 1000 == 0)
            controller.EditText(pt::kCommand, "emitmessage 4 300 burst");
        // Every thirteenth call, starting with the first, carries 0 samples, which makes 385 of
        // the 5000. A VST3 host uses such calls to pass parameter changes without audio.
        Vst::ProcessData& data = block.data(i % 13 == 0 ? 0 : 256); // flush blocks too

        uint64_t const before = gAllocations.load();
        tCounting = true;
        // The result is kept and checked only once the flag is off, so the assertion's own work is
        // not counted. A failing call ends the test at once.
        Steinberg::tresult const result = instance->processor()->process(data);
        tCounting = false;
        allocations += gAllocations.load() - before;
        ASSERT_EQ(result, Steinberg::kResultOk);
    }
    EXPECT_EQ(allocations, 0u);
    // The blocks carried traffic both ways: engine feedback and load reports reached the controller.
    EXPECT_TRUE(controller.WaitFor(pt::kData, 1, std::chrono::seconds(10)));
    EXPECT_TRUE(controller.WaitFor(pt::kSpare, 1, std::chrono::seconds(10)));
    EXPECT_TRUE(controller.WaitFor(pt::kCpu, 1, std::chrono::seconds(10)));
    // The counters show that the notes, the pitch of 200 and the unknown parameter id reached the
    // processor and were handled without allocating.
    Velmara::WrapperLib::BaseProcessor& processor = Processor(*instance);
    EXPECT_GT(processor.GetProcessDataManager()->TotalCount(BlockEvent::kNoteOn), 0u);
    EXPECT_GT(processor.GetProcessDataManager()->TotalCount(BlockEvent::kEventOutOfRange), 0u);
    EXPECT_GT(processor.GetProcessDataManager()->TotalCount(BlockEvent::kParamUnknown), 0u);
}
}  // namespace
