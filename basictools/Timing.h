#pragma once
// Scope timer and scope watchdog, both reporting through the logger.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>

// Logs the lifetime of the scope in category "timing" at "notice": "<name> : <n> <unit>".
class CTiming
{
public:
    CTiming(std::string name, bool inMilliseconds);
    virtual ~CTiming();
    CTiming(const CTiming&) = delete;
    CTiming& operator=(const CTiming&) = delete;

    // Sets the end to now and returns the time since construction in the unit.
    virtual int64_t GetDuration();
    // "ms" or "micros".
    virtual std::string GetUnit();

private:
    int64_t Duration() const;

    std::string mName;
    bool mInMilliseconds;
    int64_t mStart;
    int64_t mEnd = 0;
};

// Watchdog of a scope: while the scope overruns `limitMs`, logs "Execution time too long : "
// and the name in category "common" at "error", once per whole second of watchdog ticks.
class CLogLock
{
public:
    // Waits one watchdog tick; may return early once `stop` is set. The default sleeps.
    using Pause = std::function<void(std::chrono::milliseconds tick, const std::atomic<bool>& stop)>;

    CLogLock(int limitMs, std::string name, Pause pause = Pause());
    ~CLogLock();
    CLogLock(const CLogLock&) = delete;
    CLogLock& operator=(const CLogLock&) = delete;

    static constexpr int kTickMs = 50;

private:
    void Watch();

    std::string mName;
    int mLimitMs;
    Pause mPause;
    std::atomic<bool> mStop{false};
    std::future<void> mWatchdog;
};
