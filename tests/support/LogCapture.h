#pragma once
// Captures the log records of the configured categories during one test.
//
// The receiver lives on the logger, and the logger ends with the last processor or
// controller. So that the capture sees every record, it counts as one more of them
// while it exists: the logger it attaches to lives at least as long as the capture, and
// ends with the capture when no processor or controller is left.

#include "FirstCtorLastDtor.h"
#include "Log.h"
#include "TestSupport.h"

#include <mutex>
#include <string>
#include <vector>

namespace tavrin::test
{
// Keeps the text of every record handed to it; attaching it is the owner's business.
class LogText : public CLog::Output
{
public:
    void Print(std::string const& text) override { Append(text); }
    void Append(std::string const& text)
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
    bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }

private:
    std::mutex mMutex;
    std::string mText;
};

class LogCapture : public LogText
{
public:
    explicit LogCapture(const std::string& conf)
    {
        WriteFile(mDir.path() / "log.conf", conf);
        CSingleton<CLog>::getInstance()->reloadConf((mDir.path() / "log.conf").string());
        CSingleton<CLog>::getInstance()->SetOutput(&mReceiver);
    }
    ~LogCapture()
    {
        CSingleton<CLog>::getInstance()->SetOutput(nullptr);
        CSingleton<CLog>::getInstance()->reloadConf(std::string());
    }

private:
    // What the logger calls: a member, complete before it is attached, that appends
    // without a virtual call on the capture. Attaching the capture itself would let the
    // writer thread read its vtable while a derived class's constructor still writes it.
    class Receiver final : public CLog::Output
    {
    public:
        explicit Receiver(LogText& text) : mText(text) {}
        void Print(std::string const& text) override { mText.Append(text); }

    private:
        LogText& mText;
    };

    CountedInstance mHold{"Last Destructor LogCapture"};  // first: released after the receiver is cleared
    TempDir mDir;
    Receiver mReceiver{*this};
};
}  // namespace tavrin::test
