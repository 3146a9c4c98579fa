#pragma once
// An active object: one named thread that runs queued tasks one after another.

#include "resources/SharedQueue.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace UpdateManager
{
class ActiveDownloader
{
public:
    static std::unique_ptr<ActiveDownloader> createActive(const std::string& name);
    virtual ~ActiveDownloader();

    void Send(std::function<void()> task);

private:
    explicit ActiveDownloader(std::string name);
    void Run();
    void DoDone() { mDone = true; }

    std::string mName;
    SharedQueue<std::function<void()>> mQueue;
    std::thread mThread;
    bool mDone = false;
};
}  // namespace UpdateManager
