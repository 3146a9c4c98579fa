/*
 * Checks that CheckAndGetContent reads a path once per process, whichever loader object asks, and
 * what later or simultaneous callers get back. The first caller runs ReadContent, which here
 * counts the read and forwards to a function set by the test. Later callers receive a code derived
 * from that first result. Since this state outlives a test, each scenario needs a fresh path.
 */
#include "LogCapture.h"
#include "MultiThreadLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <stdexcept>
#include <thread>

using namespace Velmara;
using tavrin::test::LogCapture;
using tavrin::test::WaitFor;

namespace
{
class CountingLoader : public MultiThreadLoader
{
public:
    // Must be set before the loader is used, because calling an empty std::function throws
    // std::bad_function_call.
    std::function<int(const std::string&)> body;
    // Shared by all instances and not reset, so the tests compare differences against a value
    // taken beforehand.
    static inline std::atomic<int> sReads{0};

protected:
    int ReadContent() override
    {
        ++sReads;
        return body(mPath);
    }
};

// A unique path per call so that tests (and repeated runs) do not share the process-wide state.
std::string UniquePath()
{
    static int sCount = 0;
    return std::string("/content/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           std::to_string(++sCount) + ".xml";
}
}  // namespace

TEST(MultiThreadLoader, ReadsOncePerPath)
{
    const std::string path = UniquePath();
    CountingLoader first, second;
    std::string seen;
    first.body = [&](const std::string& p) { seen = p; return 0; };
    second.body = first.body;
    const int before = CountingLoader::sReads;
    EXPECT_EQ(first.CheckAndGetContent(path), 0);
    EXPECT_EQ(seen, path);
    EXPECT_EQ(second.CheckAndGetContent(path), MultiThreadLoader::kAlreadyRead);
    EXPECT_EQ(CountingLoader::sReads - before, 1);
}

TEST(MultiThreadLoader, FailedReadIsReportedToLaterCallers)
{
    struct Case
    {
        const char* name;
        std::function<int(const std::string&)> body;
        const char* logLine;  // null: no error line (the reader reported its own failure)
    };
    // A failing result and both kinds of exception end as kReadFailed. A std::exception adds its
    // text to the error line, while any other thrown type leaves the line ending right after the
    // path.
    const Case cases[] = {
        {"result", [](const std::string&) { return 3; }, nullptr},
        {"std", [](const std::string&) -> int { throw std::runtime_error("broken"); }, " : broken"},
        {"other", [](const std::string&) -> int { throw 5; }, "\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log("description notice\ntiming notice\n");
        const std::string path = UniquePath() + c.name;
        CountingLoader first, later;
        first.body = c.body;
        // This body would succeed, so getting kReadFailed shows that the stored failure was
        // returned without a second read.
        later.body = [](const std::string&) { return 0; };
        const int before = CountingLoader::sReads;
        EXPECT_EQ(first.CheckAndGetContent(path), MultiThreadLoader::kReadFailed);
        EXPECT_EQ(later.CheckAndGetContent(path), MultiThreadLoader::kReadFailed);
        EXPECT_EQ(CountingLoader::sReads - before, 1);
        EXPECT_EQ(log.Contains("[XML] Error on parse file " + path + (c.logLine ? c.logLine : "")), c.logLine != nullptr);
        EXPECT_TRUE(log.Contains("[XML] Time to read file : "));
        EXPECT_TRUE(log.Contains("File already initialized " + path));
    }
}

TEST(MultiThreadLoader, ConcurrentCallerWaitsAndSharesTheResult)
{
    for (const int readResult : {0, 3})
    {
        SCOPED_TRACE(readResult);
        LogCapture log("description notice\n");
        const std::string path = UniquePath() + std::to_string(readResult);
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        std::atomic<bool> inRead{false};
        CountingLoader reader, waiter;
        reader.body = [&](const std::string&) {
            inRead = true;
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return release; });
            return readResult;
        };
        waiter.body = [](const std::string&) { return 0; };

        int first = -1, second = -1;
        std::atomic<bool> secondDone{false};
        std::thread a([&] { first = reader.CheckAndGetContent(path); });
        // The second thread starts once the first is inside ReadContent; otherwise either one
        // could become the reader.
        ASSERT_TRUE(WaitFor([&] { return inRead.load(); }));
        std::thread b([&] {
            second = waiter.CheckAndGetContent(path);
            secondDone = true;
        });
        // The second caller found the read under way and blocks until it ends.
        EXPECT_TRUE(WaitFor([&] { return log.Contains("Init in progress, wait for join" + path); }));
        EXPECT_FALSE(secondDone.load());
        {
            // Changing the flag under the mutex keeps the reader from missing the notification
            // between testing the flag and going to sleep.
            std::lock_guard<std::mutex> lock(m);
            release = true;
        }
        cv.notify_all();
        a.join();
        b.join();
        EXPECT_EQ(first, readResult);
        // After a successful read the waiter gets kWaited, which tells it that it did not read
        // itself; a failure code is passed on unchanged.
        EXPECT_EQ(second, readResult == 0 ? MultiThreadLoader::kWaited : readResult);
    }
}
