#pragma once
// The editor side of the direct test host: a Linux run loop (a poll loop over the descriptors
// plug-ins register) and a plug frame that offers it, as Linux VST3 hosts do.

#include "HostObjects.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace tavrin::test::host
{
class RunLoop : public HostObject<Steinberg::Linux::IRunLoop>
{
public:
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // One poll over the registered descriptors (waiting at most timeout), then the handlers of
    // the ready ones and the due timers; the number of callbacks made.
    int runOnce(std::chrono::milliseconds timeout);
    // Runs until the condition holds or the time limit passes; true when it held.
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Registered (handler, descriptor) pairs and timers right now.
    size_t registeredFdCount() const;
    size_t timerCount() const;
    // Times a handler was registered for a descriptor, over the loop's life.
    int registrations() const;

    ~RunLoop() override;

private:
    struct Fd
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };
    mutable std::mutex mMutex;
    std::vector<Fd> mFds;       // each holds a reference on its handler
    std::vector<Timer> mTimers; // each holds a reference on its handler
    int mRegistrations = 0;
};

// IPlugFrame that also answers IRunLoop (when it has one) and applies resize requests.
class PlugFrame : public Steinberg::IPlugFrame
{
public:
    explicit PlugFrame(RunLoop* runLoop);
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    Steinberg::uint32 PLUGIN_API release() override;
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    int resizeRequests() const { return mResizeRequests; }

private:
    virtual ~PlugFrame() = default;
    std::atomic<Steinberg::uint32> mRefCount{1};
    Steinberg::IPtr<RunLoop> mRunLoop;
    int mResizeRequests = 0;
};
}  // namespace tavrin::test::host
