/*
 * Producers append at the back and consumers take from the front, so values leave in the order
 * they were pushed; a consumer can block until a value arrives, or look and drop without waiting.
 */
#pragma once
// A double-ended queue shared between threads; every operation takes the mutex.

#include <condition_variable>
#include <deque>
#include <mutex>

namespace UpdateManager
{
template <class T>
class SharedQueue
{
public:
    void Push(T value)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back(std::move(value));
        }
        mCondition.notify_one();
    }

    void WaitAndPop(T& out)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate is checked again under the lock after each wakeup, so a spurious wakeup or
        // a faster consumer can't lead to front() on an empty deque.
        mCondition.wait(lock, [this] { return !mQueue.empty(); });
        out = std::move(mQueue.front());
        mQueue.pop_front();
    }

    bool Empty() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mQueue.empty();
    }

    void Pop()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mQueue.empty())
            mQueue.pop_front();
    }

private:
    mutable std::mutex mMutex;
    std::condition_variable mCondition;
    std::deque<T> mQueue;
};
}  // namespace UpdateManager
