/*
 * Tests the per-thread ring buffers on their own: writing up to and across the end, refusing a
 * record that does not fit, cutting a long one, and handing out slots. A ring has 10000 bytes, and
 * equal read and write positions mean empty, so at most 9999 bytes can be unread. WriteToRing
 * fills the ring of the calling thread, and DrainAll moves the unread text to standard output,
 * where the capture picks it up.
 */
#include "LoggerFixture.h"

#include <atomic>
#include <set>
#include <thread>

using namespace tavrin::test;

namespace
{
std::string Text(char fill, std::size_t length)
{
    return std::string(length, fill);
}

// Rings alone, without a writer: the test drains them itself.
struct Rings
{
    CLogBuffers buffers;
    void Write(const std::string& text) { buffers.WriteToRing(text.data(), text.size()); }
    // The capture keeps growing, so only the part added by this drain is returned.
    std::string Drain(StdoutCapture& out)
    {
        const std::size_t before = out.Text().size();
        buffers.DrainAll();
        return out.Text().substr(before);
    }
};
}  // namespace

TEST(LogRingTest, RecordEndingExactlyAtTheRingEndIsDrainedWholeAndTheNextStartsAtZero)
{
    StdoutCapture out;
    Rings rings;
    rings.Write(Text('a', 100));
    EXPECT_EQ(rings.Drain(out), Text('a', 100));

    // Fits only because the first 100 bytes were drained: 100 + 9900 ends exactly at 10000. The
    // write position stays at 10000 and goes back to the start with the next record, which then
    // ends at 4.
    rings.Write(Text('b', 9900));
    const int slot = rings.buffers.SlotOfCurrentThread();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(rings.buffers.WritePosition(slot), 10000u);
    EXPECT_EQ(rings.Drain(out), Text('b', 9900));

    rings.Write("next");
    EXPECT_EQ(rings.buffers.WritePosition(slot), 4u);
    EXPECT_EQ(rings.Drain(out), "next");
}

TEST(LogRingTest, RecordCrossingTheRingEndIsSplitAndDrainedInOrder)
{
    StdoutCapture out;
    Rings rings;
    rings.Write(Text('a', 9000));
    rings.Drain(out);
    // From 9000, 1000 bytes fit before the end and 1000 go to the start. The letters change after
    // 999, so the first y is the last byte before the split, and a lost or swapped byte there
    // would show.
    const std::string record = Text('x', 999) + Text('y', 1001);
    rings.Write(record);
    EXPECT_EQ(rings.buffers.WritePosition(rings.buffers.SlotOfCurrentThread()), 1000u);
    EXPECT_EQ(rings.Drain(out), record);
}

TEST(LogRingTest, RecordReachingTheReadPositionIsNotWrittenOverUnreadText)
{
    StdoutCapture out;
    Rings rings;
    rings.Write(Text('a', 100));
    rings.Drain(out);
    // 9999 unread bytes: the most a ring holds.
    rings.Write(Text('b', 9900));
    // Fills 0 to 98 and leaves the write position at 99, one short of the read position 100.
    rings.Write(Text('c', 99));
    const int slot = rings.buffers.SlotOfCurrentThread();
    EXPECT_EQ(rings.buffers.WritePosition(slot), 99u);
    EXPECT_EQ(rings.buffers.ReadPosition(slot), 100u);

    // Ending exactly at the read position would make the ring look empty.
    const std::size_t before = out.Text().size();
    rings.Write("Z");
    // The refused text goes out at once with the warning, while the unread records stay whole in
    // the ring.
    EXPECT_EQ(out.Text().substr(before), " [WRITE] Writing too fast, no time to read ! Msg: Z\n");
    EXPECT_EQ(rings.Drain(out), Text('b', 9900) + Text('c', 99));

    // Passing the read position is refused the same way.
    rings.Write(Text('d', 5000));
    // Both positions were at 99 after the drain. The first record ends at 5099; this one would end
    // at 10100, that is 100 after the wrap, one past the read position.
    rings.Write(Text('e', 5001));
    const std::string text = rings.Drain(out);
    EXPECT_EQ(text, Text('d', 5000));
}

TEST(LogRingTest, LongRecordIsCutTo9999Bytes)
{
    StdoutCapture out;
    Rings rings;
    rings.Write(Text('a', 12000));
    EXPECT_EQ(rings.buffers.WritePosition(rings.buffers.SlotOfCurrentThread()), 9999u);
    EXPECT_EQ(rings.Drain(out), Text('a', 9999));
}

// The threads claim their slots at the same moment and stay alive until the main thread has tried
// as the twenty-first. That one gets slot -1, and its text goes directly to the output after a
// warning.
TEST(LogRingTest, TwentyThreadsClaimDistinctSlotsAndTheTwentyFirstGoesStraightToTheOutput)
{
    StdoutCapture out;
    Rings rings;
    std::atomic<bool> go{false};
    std::atomic<int> written{0};
    std::atomic<bool> release{false};
    // The start value -2 differs from a real slot and from -1, the answer for a thread without
    // one. Each thread writes its own element, so no lock is needed.
    std::vector<int> slots(CLogBuffers::kSlotCount, -2);
    std::vector<std::thread> threads;
    for (int i = 0; i < CLogBuffers::kSlotCount; ++i)
    {
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            rings.Write("thread-" + std::to_string(i) + ";");
            slots[i] = rings.buffers.SlotOfCurrentThread();
            rings.Write("again-" + std::to_string(i) + ";");
            ++written;
            // Stay alive, so that no later thread can reuse this thread's id.
            while (!release.load())
                std::this_thread::yield();
        });
    }
    go = true;
    ASSERT_TRUE(WaitFor([&] { return written.load() == CLogBuffers::kSlotCount; }));

    const std::size_t before = out.Text().size();
    rings.Write("twenty-first");
    // Compared before any drain, which shows that the text did not pass through a ring.
    EXPECT_EQ(out.Text().substr(before),
              "WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\ntwenty-first\n");
    EXPECT_EQ(rings.buffers.SlotOfCurrentThread(), -1);
    release = true;
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(std::set<int>(slots.begin(), slots.end()).size(), static_cast<std::size_t>(CLogBuffers::kSlotCount));
    const std::string drained = rings.Drain(out);
    // Both texts of a thread must stand side by side: they went into the same ring, and rings are
    // drained one after the other.
    for (int i = 0; i < CLogBuffers::kSlotCount; ++i)
        EXPECT_EQ(Count(drained, "thread-" + std::to_string(i) + ";again-" + std::to_string(i) + ";"), 1) << drained;
    EXPECT_EQ(drained.find("twenty-first"), std::string::npos);
}
