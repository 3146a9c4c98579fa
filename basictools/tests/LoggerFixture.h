#pragma once
// Helpers for the logger tests: standard-output capture, a record receiver, a fake clock.

#include "Log.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin::test
{
// Sends file descriptor 1 into a temporary file while alive.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        mPath = (mDir.path() / "stdout.txt").string();
        std::fflush(stdout);
        mSaved = dup(STDOUT_FILENO);
        const int fd = open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    // Failure messages printed while capturing land in the capture: show it on failure.
    ~StdoutCapture()
    {
        Restore();
        if (::testing::Test::HasFailure())
            std::fprintf(stderr, "---- captured standard output ----\n%s\n----\n", ReadFile(mPath).c_str());
    }
    void Restore()
    {
        if (mSaved < 0)
            return;
        std::fflush(stdout);
        dup2(mSaved, STDOUT_FILENO);
        close(mSaved);
        mSaved = -1;
    }
    std::string Text()
    {
        std::fflush(stdout);
        return ReadFile(mPath);
    }

private:
    TempDir mDir;
    std::string mPath;
    int mSaved = -1;
};

// Collects every record handed to it.
class RecordSink : public CLog::Output
{
public:
    void Print(std::string const& text) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRecords.push_back(text);
    }
    std::vector<std::string> Records()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRecords;
    }
    std::string Text()
    {
        std::string all;
        for (const std::string& r : Records())
            all += r;
        return all;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mRecords;
};

// A settable wall clock for the logger and CTiming.
struct FakeClock
{
    static inline std::atomic<int64_t> now{0};
    static int64_t Read() { return now.load(); }
    FakeClock(int64_t start)
    {
        now = start;
        Velmara::SetMicrosClock(&FakeClock::Read);
    }
    ~FakeClock() { Velmara::SetMicrosClock(nullptr); }
};

inline int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::string::size_type at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Every logger test starts and ends without a logger.
class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override { CSingleton<CLog>::destroyInstance(); }
    void TearDown() override
    {
        if (CLog* log = CSingleton<CLog>::peekInstance())
            log->SetOutput(nullptr);
        CSingleton<CLog>::destroyInstance();
    }
    CLog* Log() { return CSingleton<CLog>::getInstance(); }
    // Writes `conf` into the test's folder and reloads the logger from it.
    std::string Configure(const std::string& conf)
    {
        const std::string path = (mDir.path() / "log.conf").string();
        WriteFile(path, conf);
        Log()->reloadConf(path);
        return path;
    }
    TempDir mDir;
};
}  // namespace tavrin::test
