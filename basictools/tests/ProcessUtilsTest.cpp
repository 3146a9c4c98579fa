/*
 * Checks the exception text, the scope timer, the watchdog for long scopes and the shutdown of the
 * logger with its last user. Most tests load a configuration, attach a RecordSink, run a scope and
 * call Flush before reading the records. Time is simulated where it matters, through FakeClock for
 * timers and a replaced pause function for the watchdog.
 */
#include "Exception.h"
#include "FirstCtorLastDtor.h"
#include "LoggerFixture.h"
#include "Timing.h"

#include <thread>

using namespace tavrin::test;

TEST(ExceptionTest, WhatIsMessageThenLocation)
{
    const CException e("bad value", "Reader.cpp", 12);
    EXPECT_STREQ(e.what(), "bad value(Reader.cpp::Line 12)");
    const std::exception& base = e;
    EXPECT_STREQ(base.what(), "bad value(Reader.cpp::Line 12)");
    try
    {
        // The expected text below computes this line's number as __LINE__ - 5, so the distance
        // between the two must stay the same.
        THROW_CEXCEPTION("thrown");
    }
    catch (const std::exception& caught)
    {
        EXPECT_EQ(std::string(caught.what()),
                  "thrown(" + std::string(__FILE__) + "::Line " + std::to_string(__LINE__ - 5) + ")");
    }
}

class ProcessUtilsTest : public LoggerTest
{
};

TEST_F(ProcessUtilsTest, TimingLogsItsDurationInItsUnit)
{
    FakeClock clock(5'000'000);
    Configure("timing notice\n");
    RecordSink sink;
    Log()->SetOutput(&sink);
    {
        // The duration is logged on destruction, in reverse order of declaration, so "Fast part"
        // comes first in the records. Milliseconds are truncated: 1500 micros read as 1 ms, and
        // the final 2500 as 2 ms.
        CTiming ms("Params Vst : Read", true);
        CTiming micros("Fast part", false);
        EXPECT_EQ(ms.GetUnit(), "ms");
        EXPECT_EQ(micros.GetUnit(), "micros");
        FakeClock::now += 1500;
        EXPECT_EQ(ms.GetDuration(), 1);
        EXPECT_EQ(micros.GetDuration(), 1500);
        FakeClock::now += 1000;
    }
    CLog::Flush();
    const auto records = sink.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].find("| timing          | notice | Fast part : 2500 micros\n"), std::string::npos)
        << records[0];
    EXPECT_NE(records[1].find("| timing          | notice | Params Vst : Read : 2 ms\n"), std::string::npos)
        << records[1];
}

namespace
{
// Runs a guarded scope of `scopeMs` on simulated watchdog ticks; returns the warnings.
int WarningsForScope(int limitMs, int scopeMs)
{
    const int ticksInScope = scopeMs / CLogLock::kTickMs;
    std::atomic<int> ticks{0};
    std::atomic<bool> scopeOver{false};
    // Stands in for the watchdog's sleep. It returns at once for the ticks that fit in the scope,
    // then holds the watchdog until stop is set, so no further tick can add a warning.
    auto pause = [&](std::chrono::milliseconds, const std::atomic<bool>& stop) {
        if (++ticks <= ticksInScope)
            return;
        // The scope ends during this tick.
        scopeOver = true;
        while (!stop.load())
            std::this_thread::yield();
    };
    RecordSink sink;
    CSingleton<CLog>::getInstance()->SetOutput(&sink);
    {
        CLogLock lock(limitMs, "Locked in test", pause);
        // Keeps the lock alive until the simulated ticks are used up, however the threads are
        // scheduled.
        EXPECT_TRUE(WaitFor([&] { return scopeOver.load(); }));
    }
    CLog::Flush();
    // The sink is local, so it is detached before it goes out of scope.
    CSingleton<CLog>::getInstance()->SetOutput(nullptr);
    int warnings = 0;
    for (const std::string& r : sink.Records())
    {
        EXPECT_NE(r.find("| common          | error  | Execution time too long : Locked in test\n"), std::string::npos)
            << r;
        ++warnings;
    }
    return warnings;
}
}  // namespace

TEST_F(ProcessUtilsTest, WatchdogWarnsAtEachWholeSecondPastItsLimit)
{
    Configure("common debug\n");
    struct Case
    {
        int limitMs;
        int scopeMs;
        int warnings;
    };
    // A warning is due at each whole second strictly beyond the limit. With 2000, a scope of 4100
    // passes 3000 and 4000 and gives two; with 2500, the first comes at 3000.
    const Case cases[] = {{2000, 2900, 0}, {2000, 3200, 1}, {2000, 4100, 2}, {2500, 2940, 0}, {2500, 3000, 1},
                          {0, 150, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(WarningsForScope(c.limitMs, c.scopeMs), c.warnings) << c.limitMs << " / " << c.scopeMs;
}

TEST_F(ProcessUtilsTest, WatchdogOnRealTimeEndsWithItsScope)
{
    Configure("common debug\n");
    RecordSink sink;
    Log()->SetOutput(&sink);
    {
        CLogLock lock(2000, "short scope");
    }
    CLog::Flush();
    EXPECT_TRUE(sink.Records().empty());
}

TEST_F(ProcessUtilsTest, LastOfProcessorsAndControllersEndsTheLogger)
{
    Configure("init debug\n");
    StdoutCapture out;
    FirstCtorLastDtor::FirstCtor();
    FirstCtorLastDtor::FirstCtor();
    FirstCtorLastDtor::LastDtor("Last Destructor BaseController");
    // peekInstance looks without creating; getInstance would bring up a new logger and defeat the
    // check.
    EXPECT_NE(CSingleton<CLog>::peekInstance(), nullptr);
    VLOG_DEBUG("init", "Out : processor");
    FirstCtorLastDtor::LastDtor("Last Destructor BaseProcessor");
    EXPECT_EQ(CSingleton<CLog>::peekInstance(), nullptr);
    const std::string text = out.Text();
    EXPECT_EQ(text.find("FirstCtor 1\nFirstCtor 2\nLast Destructor BaseController 1\n"), 0u) << text;
    const auto kill = text.find("Last Destructor BaseProcessor 0 KILL\n");
    const auto record = text.find("| Out : processor\n");
    const auto end = text.find("#### Log engine destruction.\n\n");
    ASSERT_NE(kill, std::string::npos) << text;
    ASSERT_NE(end, std::string::npos) << text;
    // The record was logged before the final LastDtor call, yet it appears after that call's KILL
    // line and before the closing line: records still pending are written out while the logger
    // shuts down.
    EXPECT_LT(kill, record);
    EXPECT_LT(record, end);
    EXPECT_EQ(Velmara::mIsLastDestructor, 0);
}
