/*
 * Runs queued tasks in order on one worker thread, from createActive until the destructor joins
 * it.
 */
#include "resources/ActiveDownloader.h"

#include "UpdateManagerLog.h"

namespace UpdateManager
{
std::unique_ptr<ActiveDownloader> ActiveDownloader::createActive(const std::string& name)
{
    std::unique_ptr<ActiveDownloader> active(new ActiveDownloader(name));
    // Started after construction, so Run finds the queue and flag ready.
    active->mThread = std::thread(&ActiveDownloader::Run, active.get());
    return active;
}

ActiveDownloader::ActiveDownloader(std::string name) : mName(std::move(name)) {}

ActiveDownloader::~ActiveDownloader()
{
    // Queued behind earlier tasks, which therefore still run. The flag is set on the worker
    // itself, so it needs no lock.
    Send([this] { DoDone(); });
    if (mThread.joinable())
        mThread.join();
}

void ActiveDownloader::Send(std::function<void()> task)
{
    mQueue.Push(std::move(task));
}

void ActiveDownloader::Run()
{
    UPDATE_LOG(download, info) << "ActiveDownloader Start Thread " << mName;
    while (!mDone)
    {
        std::function<void()> task;
        mQueue.WaitAndPop(task);
        if (task)
            task();
    }
    UPDATE_LOG(download, info) << "ActiveDownloader Exit Thread" << mName;
}
}  // namespace UpdateManager
