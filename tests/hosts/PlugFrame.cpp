/*
 * Drives plug-in editors without a real window system: RunLoop polls registered descriptors and
 * calls handlers and timers on the thread that calls runOnce, and PlugFrame hands that loop to a
 * view and forwards its resize requests. Registrations live in two lists guarded by mMutex.
 * runOnce works from snapshots and makes its callbacks with the mutex released, because handlers
 * may register or unregister from inside them and the mutex isn't recursive.
 */
#include "PlugFrame.h"

#include <poll.h>

#include <algorithm>

namespace tavrin::test::host
{
using namespace Steinberg;

RunLoop::~RunLoop()
{
    // Entries hold raw pointers with a counted reference, so whatever is still registered has to
    // be released by hand.
    for (auto& entry : mFds)
        entry.handler->release();
    for (auto& timer : mTimers)
        timer.handler->release();
}

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (!handler || fd < 0)
        return kInvalidArgument;
    std::lock_guard<std::mutex> lock(mMutex);
    // One handler may watch several descriptors, but the same pair is refused a second time,
    // without another reference or a higher registration count.
    for (auto const& entry : mFds)
        if (entry.handler == handler && entry.fd == fd)
            return kResultFalse;
    handler->addRef();
    mFds.push_back({handler, fd});
    ++mRegistrations;
    return kResultOk;
}

// Removes all entries of handler, whatever their descriptor; kResultFalse means there were none.
tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    if (!handler)
        return kInvalidArgument;
    std::vector<Linux::IEventHandler*> released;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = std::remove_if(mFds.begin(), mFds.end(), [&](Fd const& e) { return e.handler == handler; });
        for (auto i = it; i != mFds.end(); ++i)
            released.push_back(i->handler);
        mFds.erase(it, mFds.end());
    }
    for (auto* h : released)
        h->release();
    return released.empty() ? kResultFalse : kResultOk;
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (!handler || milliseconds == 0)
        return kInvalidArgument;
    std::lock_guard<std::mutex> lock(mMutex);
    handler->addRef();
    const auto interval = std::chrono::milliseconds(milliseconds);
    // The first call comes one full interval after registration, not at once.
    mTimers.push_back({handler, interval, std::chrono::steady_clock::now() + interval});
    return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    std::vector<Linux::ITimerHandler*> released;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = std::remove_if(mTimers.begin(), mTimers.end(), [&](Timer const& t) { return t.handler == handler; });
        for (auto i = it; i != mTimers.end(); ++i)
            released.push_back(i->handler);
        mTimers.erase(it, mTimers.end());
    }
    for (auto* h : released)
        h->release();
    return released.empty() ? kResultFalse : kResultOk;
}

int RunLoop::runOnce(std::chrono::milliseconds timeout)
{
    std::vector<Fd> fds;
    std::vector<pollfd> pfds;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        fds = mFds;
        for (auto const& timer : mTimers)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timer.due - std::chrono::steady_clock::now());
            // Shortens the wait to the nearest timer and never below zero, since poll takes a
            // negative timeout as endless. With timeout 20 ms and timers due in 7 ms and 3 ms ago,
            // it goes 20, 7, 0.
            timeout = std::max(std::chrono::milliseconds(0), std::min(timeout, left));
        }
    }
    for (auto const& entry : fds)
    {
        // The reference lasts for the whole round, as a callback may unregister handlers that are
        // still in the snapshot.
        entry.handler->addRef();
        pfds.push_back({entry.fd, POLLIN, 0});
    }
    int calls = 0;
    if (::poll(pfds.data(), pfds.size(), static_cast<int>(timeout.count())) > 0)
    {
        for (size_t i = 0; i < pfds.size(); ++i)
        {
            // POLLHUP and POLLERR are reported without being requested; passing them on lets a
            // handler notice that its peer has closed.
            if (!(pfds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // An earlier callback in this round may have removed this pair, so it is looked up
            // again in the live list before the call.
            bool stillRegistered = false;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                for (auto const& e : mFds)
                    stillRegistered |= (e.handler == fds[i].handler && e.fd == fds[i].fd);
            }
            if (stillRegistered)
            {
                fds[i].handler->onFDIsSet(fds[i].fd);
                ++calls;
            }
        }
    }
    for (auto const& entry : fds)
        entry.handler->release();

    std::vector<Linux::ITimerHandler*> due;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto now = std::chrono::steady_clock::now();
        for (auto& timer : mTimers)
            if (timer.due <= now)
            {
                // Counted from now, not from the missed time, so a late timer fires once instead
                // of catching up: with a 10 ms interval, due at 100 and seen at 135, the next call
                // is due at 145.
                timer.due = now + timer.interval;
                timer.handler->addRef();
                due.push_back(timer.handler);
            }
    }
    for (auto* handler : due)
    {
        handler->onTimer();
        handler->release();
        ++calls;
    }
    return calls;
}

bool RunLoop::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero limit, and one last test follows the final round.
    while (!condition())
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        // Short slices let a condition changed elsewhere, with no descriptor or timer firing, be
        // noticed soon. A limit of 50 ms gives waits of about 20, 20 and 10 ms.
        runOnce(std::min(std::chrono::milliseconds(20),
                         std::chrono::duration_cast<std::chrono::milliseconds>(end - now)));
    }
    return true;
}

size_t RunLoop::registeredFdCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFds.size();
}

size_t RunLoop::timerCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTimers.size();
}

int RunLoop::registrations() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRegistrations;
}

PlugFrame::PlugFrame(RunLoop* runLoop) : mRunLoop(runLoop) {}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid))
    {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (mRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    {
        // The run loop is a separate object with its own count, so the reference is added there
        // and not on the frame.
        mRunLoop->addRef();
        *obj = static_cast<Linux::IRunLoop*>(mRunLoop.get());
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PlugFrame::release()
{
    // The count is kept in a local because mRefCount is gone after delete this.
    const uint32 left = --mRefCount;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!view || !newSize)
        return kInvalidArgument;
    // Counts every valid request, including those the view's onSize then refuses.
    ++mResizeRequests;
    return view->onSize(newSize);
}
}  // namespace tavrin::test::host
