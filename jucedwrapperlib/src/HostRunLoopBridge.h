#pragma once
// JUCE's message queue inside a Linux host. JUCE dispatches its messages, timers and X events
// through callbacks on file descriptors; in a plug-in nobody polls them unless they are
// registered with the host's run loop (Steinberg::Linux::IRunLoop). One bridge per process,
// shared by every open editor: each distinct host run loop gets one event handler that is
// registered for every descriptor JUCE has, registered again whenever JUCE's set changes, and
// unregistered when the last editor using that run loop is removed.
//
// Threads: called on the host's UI thread (JUCE's message thread); JUCE may report a changed
// descriptor set from another thread, so the bookkeeping is guarded by a mutex.

#include <pluginterfaces/gui/iplugview.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace Velmara
{
namespace JucedWrapperLib
{
class HostRunLoopBridge
{
public:
    static HostRunLoopBridge& Get();

    // One more editor uses this run loop; the first one registers JUCE's descriptors with it.
    // A null run loop is ignored (false).
    bool Attach(Steinberg::Linux::IRunLoop* runLoop);
    // One editor fewer; the last one unregisters the handler from the run loop.
    void Detach(Steinberg::Linux::IRunLoop* runLoop);

    // Run loops that currently hold our registration, and the descriptors registered with one.
    size_t RunLoopCount() const;
    std::vector<int> RegisteredFds(Steinberg::Linux::IRunLoop* runLoop) const;

    struct Impl;

private:
    HostRunLoopBridge();
    // At the end of the process or the unloading of the module.
    ~HostRunLoopBridge();
    std::unique_ptr<Impl> mImpl;
};
}  // namespace JucedWrapperLib
}  // namespace Velmara
