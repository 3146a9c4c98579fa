/*
 * Tests the thread that drains the rings to standard output and passes records to the receiver set
 * with SetOutput. Covered are stopping and restarting it, the order and completeness of what a
 * receiver gets, changing or clearing a receiver while records are pending, COND_ASSERT, and
 * reloads during recording. Recording only queues a record, so a test has to flush, stop the
 * writer or wait before it looks at the result.
 */
#include "LoggerFixture.h"

#include <atomic>
#include <thread>

using namespace tavrin::test;

class LogWriterTest : public LoggerTest
{
};

TEST_F(LogWriterTest, RecordAfterAStopStartsANewWriter)
{
    Configure("preset debug\n");
    StdoutCapture out;
    Log()->buildLog("preset", ELogLevel::kInfo, "before stop");
    Log()->StopWorkingThread();
    EXPECT_FALSE(Log()->IsWriterRunning());
    std::string text = out.Text();
    // The stop drains first.
    const auto record = text.find("| before stop\n");
    const auto done = text.find("LOG FLUSH DONE ");
    ASSERT_NE(record, std::string::npos) << text;
    ASSERT_NE(done, std::string::npos) << text;
    // The request to stop is printed first, then the pending record, then the notice that the
    // flush is done.
    EXPECT_LT(text.find("LOG - STOP THREAD asked "), record);
    EXPECT_LT(record, done);

    Log()->StopWorkingThread();  // no writer: nothing happens
    EXPECT_EQ(Count(out.Text(), "LOG - STOP THREAD asked"), 1);

    Log()->buildLog("preset", ELogLevel::kInfo, "after stop");
    EXPECT_TRUE(Log()->IsWriterRunning());
    // Written by the new writer on its own, without a flush.
    EXPECT_TRUE(WaitFor([&] { return out.Text().find("| after stop\n") != std::string::npos; },
                        std::chrono::seconds(5)));
    EXPECT_EQ(Count(out.Text(), "LOG - START THREAD "), 1);
}

// Order is promised per thread only: records of different threads may interleave, but each
// thread's own numbers must rise without a gap.
TEST_F(LogWriterTest, ReceiverGetsEveryRecordOfEveryThreadInOrder)
{
    Configure("preset debug\n");
    RecordSink sink;
    Log()->SetOutput(&sink);
    StdoutCapture out;
    constexpr int kThreads = 8;
    // Keeps a thread's text below the 9999 bytes a ring can hold: 50 records of about 70 bytes are
    // some 3500, so nothing is refused even if the writer sleeps throughout.
    constexpr int kRecords = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i)
                VLOG_INFO("preset", "t", t, " r", i, ";");
        });
    for (auto& t : threads)
        t.join();
    CLog::Flush();
    const auto records = sink.Records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kRecords));
    std::vector<int> next(kThreads, 0);
    for (const std::string& r : records)
    {
        const auto at = r.find("| t");
        ASSERT_NE(at, std::string::npos) << r;
        // stoi stops at the first character that is no digit: "| t3 r17;" gives thread 3 here and
        // record 17 on the next line.
        const int t = std::stoi(r.substr(at + 3));
        const int i = std::stoi(r.substr(r.find(" r", at) + 2));
        EXPECT_EQ(i, next[t]++) << r;
    }
    const std::string text = out.Text();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kRecords; ++i)
            EXPECT_EQ(Count(text, "| t" + std::to_string(t) + " r" + std::to_string(i) + ";\n"), 1);
    EXPECT_EQ(text.find("Writing too fast"), std::string::npos);
}

// The limit of 9999 bytes belongs to the ring and so to standard output; the receiver gets the
// record uncut.
TEST_F(LogWriterTest, ReceiverGetsTheWholeOfALongRecord)
{
    Configure("preset debug\n");
    RecordSink sink;
    Log()->SetOutput(&sink);
    StdoutCapture out;
    const std::string big(12000, 'q');
    Log()->buildLog("preset", ELogLevel::kInfo, big);
    CLog::Flush();
    ASSERT_EQ(sink.Records().size(), 1u);
    const std::string whole = sink.Records()[0];
    EXPECT_NE(whole.find(big + "\n"), std::string::npos);
    // The cut record has to be the last text on the output, so its first 9999 bytes begin exactly
    // that far from the end.
    EXPECT_EQ(out.Text().find(whole.substr(0, 9999)), out.Text().size() - 9999);
}

namespace
{
// A receiver whose Print blocks until released.
class BlockingSink : public CLog::Output
{
public:
    void Print(std::string const& text) override
    {
        calls++;
        entered = true;
        while (!release.load())
            std::this_thread::yield();
        last = text;
        inPrint = false;
    }
    std::atomic<int> calls{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    // Starts true and turns false as the last step of Print, so a false value proves that the call
    // has finished.
    std::atomic<bool> inPrint{true};
    // Written by the writer thread without a lock; the test reads it only after SetOutput(nullptr)
    // has waited for Print to end.
    std::string last;
};
}  // namespace

TEST_F(LogWriterTest, BlockedReceiverNeitherBlocksRecordingNorIsCalledAfterClearing)
{
    Configure("preset debug\n");
    StdoutCapture out;
    BlockingSink sink;
    Log()->SetOutput(&sink);
    Log()->buildLog("preset", ELogLevel::kInfo, "to the receiver");
    ASSERT_TRUE(WaitFor([&] { return sink.entered.load(); }));

    // The receiver is stuck in the writer, yet recording returns at once.
    for (int i = 0; i < 20; ++i)
        Log()->buildLog("preset", ELogLevel::kInfo, "while blocked");

    std::atomic<bool> cleared{false};
    bool printFinishedFirst = false;
    // SetOutput(nullptr) waits for a running Print, so it needs a thread of its own: called here,
    // it would keep the test from ever setting release.
    std::thread clearer([&] {
        Log()->SetOutput(nullptr);
        printFinishedFirst = !sink.inPrint.load();
        cleared = true;
    });
    // The wait has to run out: clearing must not return within these 100 ms while Print is still
    // blocked.
    EXPECT_FALSE(WaitFor([&] { return cleared.load(); }, std::chrono::milliseconds(100)));
    sink.release = true;
    clearer.join();
    EXPECT_TRUE(printFinishedFirst);
    EXPECT_NE(sink.last.find("to the receiver"), std::string::npos);

    Log()->buildLog("preset", ELogLevel::kInfo, "after clearing");
    CLog::Flush();
    // Only the first record reached the receiver. The twenty made while it was blocked were still
    // pending at the clearing; they appear on standard output but are no longer passed on.
    EXPECT_EQ(sink.calls.load(), 1);
    EXPECT_EQ(Count(out.Text(), "| while blocked\n"), 20);
}

// A pending record belongs to the receiver that was set when it was made, not to the one set when
// the writer gets to it.
TEST_F(LogWriterTest, NewReceiverDoesNotGetRecordsMadeForTheOldOne)
{
    Configure("preset debug\n");
    RecordSink first, second;
    Log()->SetOutput(&first);
    // The writer wakes only every 200 ms: the record is still pending at the change.
    Log()->buildLog("preset", ELogLevel::kInfo, "for the first");
    Log()->SetOutput(&second);
    Log()->buildLog("preset", ELogLevel::kInfo, "for the second");
    CLog::Flush();
    EXPECT_EQ(second.Text().find("for the first"), std::string::npos) << second.Text();
    EXPECT_NE(second.Text().find("for the second"), std::string::npos);
}

// The failure is recorded at error level, while the throw depends on except. So "check except"
// throws without a record, "check error" does both, and "check assert" or a category without an
// entry does neither and returns.
TEST_F(LogWriterTest, CondAssertThrowsOnlyAtExceptOrBelowAndReturnsAtAssertOrUnconfigured)
{
    struct Case
    {
        const char* conf;
        bool recorded;
        bool throws;
    };
    const Case cases[] = {
        {"check except\n", false, true},
        {"check debug\n", true, true},
        {"check error\n", true, true},
        {"check assert\n", false, false},
        {"other debug\n", false, false},
    };
    for (const Case& c : cases)
    {
        Configure(c.conf);
        StdoutCapture out;
        bool threw = false;
        // Must stay exactly three lines above the COND_ASSERT, whose line number is part of the
        // expected message.
        const unsigned line = __LINE__ + 3;
        try
        {
            COND_ASSERT(1 + 1 == 3, "check", "value ", 7);
        }
        catch (const std::logic_error& e)
        {
            threw = true;
            EXPECT_STREQ(e.what(), "1 + 1 == 3");
        }
        EXPECT_EQ(threw, c.throws) << c.conf;
        // The writer was stopped: everything recorded is already on the output.
        EXPECT_FALSE(Log()->IsWriterRunning());
        const std::string text = out.Text();
        // The condition appears as its source text, followed by file and line; the further
        // arguments are streamed on a line of their own.
        const std::string message = "| check           | error  | assert fail  => 1 + 1 == 3\nat file : " +
                                    std::string(__FILE__) + " +" + std::to_string(line) + "\nvalue 7\n";
        EXPECT_EQ(text.find(message) != std::string::npos, c.recorded) << c.conf << text;
    }
    COND_ASSERT(true, "check");
    Configure("check debug\n");
    EXPECT_THROW(COND_ASSERT(false, "check"), std::logic_error);
}

// Four threads record without pause while the table is replaced 30 times and the writer is stopped
// at every fifth round, so records keep meeting a changing table and a stopped writer.
TEST_F(LogWriterTest, ReloadWhileOtherThreadsRecord)
{
    Configure("preset debug\n");
    RecordSink sink;
    Log()->SetOutput(&sink);
    StdoutCapture out;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!stop.load())
            {
                VLOG_DEBUG("preset", "busy");
                VLOG_DEBUG("gui", "busy");
                std::this_thread::yield();
            }
        });
    const std::string a = (mDir.path() / "a.conf").string();
    const std::string b = (mDir.path() / "b.conf").string();
    WriteFile(a, "preset debug\n");
    WriteFile(b, "gui debug\nother info\n");
    for (int i = 0; i < 30; ++i)
    {
        // Odd rounds load a.conf. The last round is 29, so the final checks expect preset at debug
        // and no entry for gui.
        Log()->reloadConf(i % 2 ? a : b);
        if (i % 5 == 0)
            Log()->StopWorkingThread();
    }
    stop = true;
    for (auto& t : threads)
        t.join();
    CLog::Flush();
    EXPECT_TRUE(Log()->IsRecorded("preset", ELogLevel::kDebug));
    EXPECT_FALSE(Log()->IsRecorded("gui", ELogLevel::kAssert));
}
