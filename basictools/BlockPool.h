#pragma once
// A pool of worker threads for tasks that may wait on tasks of their own (the content reader's
// nested blocks). At most `threads` threads; a thread that waits for a task runs queued tasks
// meanwhile, so nested tasks never wait on a full pool. Idle workers wake only for new tasks,
// waiters only for finished ones.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Velmara
{
class BlockPool
{
public:
    struct Task
    {
        std::function<void()> mRun;  // must not throw: the task keeps its own failure
        bool mDone = false;
    };

    explicit BlockPool(unsigned threads);
    ~BlockPool();

    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Queues the tasks, with up to `helpers` threads (besides the submitting one) to run them.
    void Submit(std::vector<std::shared_ptr<Task>> const& tasks, size_t helpers);
    // Returns once the task has run, running queued tasks meanwhile.
    void Wait(Task& task);

    void Cancel() { mCancelled.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return mCancelled.load(std::memory_order_relaxed); }

    unsigned MaxThreads() const { return mMaxThreads; }
    size_t ThreadCount();

private:
    void Work();
    // Called and returns with the lock held.
    void RunFront(std::unique_lock<std::mutex>& lock);

    unsigned const mMaxThreads;
    std::mutex mMutex;
    std::condition_variable mQueued;
    std::condition_variable mFinished;
    std::deque<std::shared_ptr<Task>> mQueue;
    std::vector<std::thread> mThreads;
    bool mStop = false;
    std::atomic<bool> mCancelled{false};
};
}  // namespace Velmara
