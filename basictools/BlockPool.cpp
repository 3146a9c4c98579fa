/*
 * Runs queued tasks on threads that are created on demand and kept until the pool is destroyed.
 * Submit() fills the queue, and both the workers in Work() and any thread in Wait() take from its
 * front through RunFront(). One mutex guards the queue, the thread list and the done flags; it is
 * released while a task runs.
 */
#include "BlockPool.h"

#include <algorithm>

namespace Velmara
{
BlockPool::BlockPool(unsigned threads) : mMaxThreads(std::max(1u, threads)) {}

BlockPool::~BlockPool()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mQueued.notify_all();
    // Workers return only on an empty queue, so they run what is still queued before the joins
    // finish.
    for (std::thread& thread : mThreads)
        thread.join();
}

void BlockPool::Submit(std::vector<std::shared_ptr<Task>> const& tasks, size_t helpers)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto const& task : tasks)
            mQueue.push_back(task);
        // The submitting thread helps while it waits, so one thread fewer is enough.
        size_t const wanted = std::min<size_t>(helpers, mMaxThreads - 1);
        // With mMaxThreads at 1 no worker is made, and tasks run inside Wait().
        while (mThreads.size() < wanted && mThreads.size() < mQueue.size())
            mThreads.emplace_back([this] { Work(); });
    }
    mQueued.notify_all();
}

void BlockPool::Wait(Task& task)
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!task.mDone)
    {
        if (!mQueue.empty())
            RunFront(lock);
        else
            mFinished.wait(lock);
    }
}

size_t BlockPool::ThreadCount()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mThreads.size();
}

void BlockPool::Work()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (true)
    {
        if (!mQueue.empty())
            RunFront(lock);
        else if (mStop)
            return;
        else
            mQueued.wait(lock);
    }
}

void BlockPool::RunFront(std::unique_lock<std::mutex>& lock)
{
    // Holding the pointer keeps the task alive after it leaves the queue.
    std::shared_ptr<Task> task = std::move(mQueue.front());
    mQueue.pop_front();
    lock.unlock();
    task->mRun();
    lock.lock();
    task->mDone = true;
    mFinished.notify_all();
}
}  // namespace Velmara
