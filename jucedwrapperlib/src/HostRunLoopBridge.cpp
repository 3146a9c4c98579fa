#include "HostRunLoopBridge.h"

#include "Log.h"
#include "vst3/HostKit.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace Velmara
{
namespace JucedWrapperLib
{
namespace
{
// The handler a run loop calls back: hands the ready descriptor to JUCE's callback for it.
class FdHandler : public Vst3Host::HostObject<Steinberg::Linux::IEventHandler>
{
public:
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override
    {
        if (mActive.load())
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
    }
    // A host may still call a handler it was told to forget; such calls do nothing.
    void Deactivate() { mActive = false; }

private:
    ~FdHandler() override = default;
    std::atomic<bool> mActive{true};
};

struct Registration
{
    Steinberg::Linux::IRunLoop* mRunLoop = nullptr; // one reference held
    FdHandler* mHandler = nullptr;                  // one reference held
    int mUsers = 0;
    std::vector<int> mFds;
};
}  // namespace

struct HostRunLoopBridge::Impl : juce::LinuxEventLoopInternal::Listener
{
    void fdCallbacksChanged() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto& registration : mRegistrations)
            Register(*registration);
    }

    // Registers the handler for JUCE's current descriptors, replacing what it had.
    static void Register(Registration& registration)
    {
        std::vector<int> fds = juce::LinuxEventLoopInternal::getRegisteredFds();
        std::sort(fds.begin(), fds.end());
        if (fds == registration.mFds)
            return;
        if (!registration.mFds.empty())
            registration.mRunLoop->unregisterEventHandler(registration.mHandler);
        registration.mFds.clear();
        for (int fd : fds)
        {
            if (registration.mRunLoop->registerEventHandler(registration.mHandler, fd) == Steinberg::kResultOk)
                registration.mFds.push_back(fd);
            else
                VLOG_ERROR("gui", "host run loop refused the file descriptor ", fd);
        }
        VLOG_DEBUG("gui", "JUCE file descriptors registered with the host run loop: ", registration.mFds.size());
    }

    std::vector<std::unique_ptr<Registration>>::iterator Find(Steinberg::Linux::IRunLoop* runLoop)
    {
        return std::find_if(mRegistrations.begin(), mRegistrations.end(),
                            [runLoop](auto const& r) { return r->mRunLoop == runLoop; });
    }

    mutable std::mutex mMutex;
    std::vector<std::unique_ptr<Registration>> mRegistrations;
};

HostRunLoopBridge& HostRunLoopBridge::Get()
{
    static HostRunLoopBridge bridge;
    return bridge;
}

HostRunLoopBridge::HostRunLoopBridge() : mImpl(std::make_unique<Impl>()) {}

HostRunLoopBridge::~HostRunLoopBridge()
{
    // Normally every editor was removed and nothing is left. A host that unloads the module
    // with editors still attached is not called back any more (its run loop may be gone); the
    // registrations are only dropped.
    if (mImpl->mRegistrations.empty())
        return;
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*mImpl);
    for (auto& registration : mImpl->mRegistrations)
        registration->mHandler->Deactivate();
    mImpl->mRegistrations.clear();
}

bool HostRunLoopBridge::Attach(Steinberg::Linux::IRunLoop* runLoop)
{
    if (!runLoop)
        return false;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mImpl->mMutex);
        auto it = mImpl->Find(runLoop);
        if (it != mImpl->mRegistrations.end())
        {
            ++(*it)->mUsers;
            return true;
        }
        first = mImpl->mRegistrations.empty();
        auto registration = std::make_unique<Registration>();
        registration->mRunLoop = runLoop;
        runLoop->addRef();
        registration->mHandler = new FdHandler();
        registration->mUsers = 1;
        Impl::Register(*registration);
        mImpl->mRegistrations.push_back(std::move(registration));
    }
    // Outside the lock: JUCE may call fdCallbacksChanged from inside.
    if (first)
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*mImpl);
    return true;
}

void HostRunLoopBridge::Detach(Steinberg::Linux::IRunLoop* runLoop)
{
    if (!runLoop)
        return;
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(mImpl->mMutex);
        auto it = mImpl->Find(runLoop);
        if (it == mImpl->mRegistrations.end() || --(*it)->mUsers > 0)
            return;
        std::unique_ptr<Registration> registration = std::move(*it);
        mImpl->mRegistrations.erase(it);
        last = mImpl->mRegistrations.empty();
        registration->mHandler->Deactivate();
        if (!registration->mFds.empty())
            registration->mRunLoop->unregisterEventHandler(registration->mHandler);
        registration->mHandler->release();
        registration->mRunLoop->release();
    }
    if (last)
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*mImpl);
}

size_t HostRunLoopBridge::RunLoopCount() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return mImpl->mRegistrations.size();
}

std::vector<int> HostRunLoopBridge::RegisteredFds(Steinberg::Linux::IRunLoop* runLoop) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto it = mImpl->Find(runLoop);
    return it == mImpl->mRegistrations.end() ? std::vector<int>() : (*it)->mFds;
}
}  // namespace JucedWrapperLib
}  // namespace Velmara
