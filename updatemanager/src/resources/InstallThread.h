#pragma once
// The process-wide install worker: installers go in through one ring and come back, once run,
// through another, in the order they were scheduled.

#include "Singleton.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <thread>

namespace UpdateManager
{
class Installer;

class InstallThread : public CSingleton<InstallThread>
{
    friend class CSingleton<InstallThread>;

public:
    ~InstallThread() override;

    // Queues an installer (message thread); null is ignored, a full ring drops it.
    void ScheduleInstall(Installer* installer);
    // Installers that have run (message thread).
    bool HasOutputCommand();
    Installer* PopOutputCommand();
    // Ends the worker once the queued installers have run, and waits for it.
    void ExitAndJoin();

private:
    InstallThread();
    void Run();

    using Ring = boost::lockfree::spsc_queue<Installer*, boost::lockfree::capacity<32>>;

    std::atomic<bool> mExit{false};
    Ring mInput;
    Ring mOutput;
    std::thread mThread;
};
}  // namespace UpdateManager
