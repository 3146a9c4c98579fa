// The logger's end while other threads of the process still record: a host destroys its
// last instance while its own threads and the plug-in's workers may be logging.

#include "FirstCtorLastDtor.h"
#include "LoggerFixture.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace tavrin::test;

class LogEndTest : public LoggerTest
{
};

// A thread that fetched the logger just before its end records into it afterwards: the
// record starts no writer on the ended logger and comes out once a logger begins again.
TEST_F(LogEndTest, RecordThroughAnEndedLoggerComesOutWithTheNextOne)
{
    Configure("end debug\n");
    StdoutCapture out;
    CLog* const held = Log();
    CSingleton<CLog>::destroyInstance();
    ASSERT_EQ(CSingleton<CLog>::peekInstance(), nullptr);

    held->buildLog("end", ELogLevel::kInfo, "late record");
    EXPECT_FALSE(held->IsWriterRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // more than a writer's period
    EXPECT_EQ(out.Text().find("late record"), std::string::npos) << out.Text();

    Log();
    CLog::Flush();
    const std::string text = out.Text();
    const auto restart = text.rfind("#### Log engine initialization.\n");
    const auto record = text.find("| late record\n");
    ASSERT_NE(restart, std::string::npos) << text;
    ASSERT_NE(record, std::string::npos) << text;
    EXPECT_LT(restart, record);
    EXPECT_EQ(Count(text, "| late record\n"), 1);
}

// Threads keep recording through the logger they fetched while the last instance goes
// away and a new one comes, again and again. Run under the thread sanitizer in CI.
TEST_F(LogEndTest, ThreadsRecordWhileTheLastInstanceEndsTheLogger)
{
    StdoutCapture out;
    const std::string conf = Configure("end debug\n");
    constexpr int kRounds = 30;
    std::atomic<bool> stop{false};
    std::atomic<int> records{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            while (!stop.load())
            {
                CLog* const log = CSingleton<CLog>::getInstance();
                for (int i = 0; i < 8; ++i)
                {
                    log->buildLog("end", ELogLevel::kInfo, "racing ", t);
                    VLOG_DEBUG("end", "racing site ", t);
                }
                records.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    for (int round = 0; round < kRounds; ++round)
    {
        FirstCtorLastDtor::FirstCtor();
        CSingleton<CLog>::getInstance()->reloadConf(conf);
        const int seen = records.load();
        ASSERT_TRUE(WaitFor([&] { return records.load() > seen + 4; }, std::chrono::seconds(5)));
        FirstCtorLastDtor::LastDtor("Last Destructor LogEndTest");
    }
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(FirstCtorLastDtor::Count(), 0);

    Configure("end debug\n");
    Log()->buildLog("end", ELogLevel::kInfo, "after the rounds");
    CLog::Flush();
    const std::string text = out.Text();
    EXPECT_GE(Count(text, "#### Log engine destruction.\n"), kRounds);
    EXPECT_GT(Count(text, "| racing "), 0);
    EXPECT_NE(text.find("| after the rounds\n"), std::string::npos);
}
