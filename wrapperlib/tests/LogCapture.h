#pragma once
// Records the log lines of some categories for one test.

#include "Log.h"
#include "TestSupport.h"

#include <mutex>
#include <string>
#include <vector>

class LogCapture : public CLog::Output
{
public:
    explicit LogCapture(std::vector<std::string> const& categories)
    {
        std::string conf;
        for (std::string const& category : categories)
            conf += category + " debug\n";
        tavrin::test::WriteFile(mDir.path() / "log.conf", conf);
        tavrin::test::WriteFile(mDir.path() / "empty.conf", "");
        CSingleton<CLog>::getInstance()->reloadConf((mDir.path() / "log.conf").string());
        CSingleton<CLog>::getInstance()->SetOutput(this);
    }

    ~LogCapture()
    {
        CSingleton<CLog>::getInstance()->SetOutput(nullptr);
        CSingleton<CLog>::getInstance()->reloadConf((mDir.path() / "empty.conf").string());
    }

    void Print(std::string const& text) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mText += text;
    }

    // Every record made before the call (the logger delivers them on its writer thread).
    std::string Text()
    {
        CLog::Flush();
        std::lock_guard<std::mutex> lock(mMutex);
        return mText;
    }

    // Waits (bounded) until the text holds `part`.
    bool Contains(std::string const& part)
    {
        return tavrin::test::WaitFor([&] { return Text().find(part) != std::string::npos; },
                                     std::chrono::seconds(5));
    }

private:
    tavrin::test::TempDir mDir;
    std::mutex mMutex;
    std::string mText;
};
