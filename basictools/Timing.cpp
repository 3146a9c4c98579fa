/*
 * Measures how long a scope lives, and warns while a scope runs past its limit. The timer stamps
 * its start on construction and its end on each query and on destruction. The watchdog loops on a
 * second thread until the destructor sets an atomic flag and waits for that thread to finish.
 */
#include "Timing.h"

#include "Log.h"

#include <algorithm>
#include <thread>

CTiming::CTiming(std::string name, bool inMilliseconds)
    : mName(std::move(name)), mInMilliseconds(inMilliseconds), mStart(Velmara::NowMicros())
{
}

CTiming::~CTiming()
{
    mEnd = Velmara::NowMicros();
    CLog* log = CSingleton<CLog>::getInstance();
    if (log->IsRecorded("timing", ELogLevel::kNotice))
        log->buildLog("timing", ELogLevel::kNotice, mName, " : ", Duration(), " ", mInMilliseconds ? "ms" : "micros");
}

int64_t CTiming::Duration() const
{
    // Integer division drops the fraction: 1999 micros reads as 1 ms.
    const int64_t micros = mEnd - mStart;
    return mInMilliseconds ? micros / 1000 : micros;
}

int64_t CTiming::GetDuration()
{
    mEnd = Velmara::NowMicros();
    return Duration();
}

std::string CTiming::GetUnit()
{
    return mInMilliseconds ? "ms" : "micros";
}

CLogLock::CLogLock(int limitMs, std::string name, Pause pause)
    : mName(std::move(name)), mLimitMs(limitMs), mPause(std::move(pause))
{
    if (!mPause)
        mPause = [](std::chrono::milliseconds tick, const std::atomic<bool>& stop) {
            // Short slices, so that the scope's end is not held up by a whole tick.
            constexpr auto slice = std::chrono::milliseconds(5);
            for (auto slept = std::chrono::milliseconds(0); slept < tick && !stop.load(std::memory_order_acquire);
                 slept += slice)
                std::this_thread::sleep_for(std::min(slice, tick - slept));
        };
    // Started last, because the thread reads mPause, which must be filled in by then.
    mWatchdog = std::async(std::launch::async, [this] { Watch(); });
}

CLogLock::~CLogLock()
{
    mStop.store(true, std::memory_order_release);
    try
    {
        // Waits for the thread, which still uses the members, and rethrows what Watch threw; an
        // exception leaving the destructor would end the process.
        mWatchdog.get();
    }
    catch (...)
    {
        try
        {
            VLOG_ERROR("common", "CLogLock : exception on dtor");
        }
        catch (...)
        {
        }
    }
}

void CLogLock::Watch()
{
    // t counts ticks, not elapsed time.
    for (int64_t t = kTickMs; !mStop.load(std::memory_order_acquire); t += kTickMs)
    {
        mPause(std::chrono::milliseconds(kTickMs), mStop);
        // With a limit of 120 the first message comes at t = 1000, the next at 2000.
        if (t > mLimitMs && t % 1000 == 0)
            VLOG_ERROR("common", "Execution time too long : ", mName);
    }
}
