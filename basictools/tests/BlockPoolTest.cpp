// The worker pool: every task runs once, nested waits on a full pool finish, the pool never
// grows past its limit.
#include "BlockPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using Velmara::BlockPool;

namespace
{
std::vector<std::shared_ptr<BlockPool::Task>> Tasks(size_t count, std::function<void()> const& run)
{
    std::vector<std::shared_ptr<BlockPool::Task>> tasks;
    for (size_t i = 0; i < count; ++i)
    {
        auto task = std::make_shared<BlockPool::Task>();
        task->mRun = run;
        tasks.push_back(task);
    }
    return tasks;
}
}  // namespace

TEST(BlockPool, NestedTasksFinishOnAFullPoolWithinItsThreadLimit)
{
    BlockPool pool(3);
    std::atomic<int> inner{0};
    // Every outer task submits and waits for tasks of its own: with two helper threads
    // busy waiting, the waiters must run the queued tasks themselves.
    auto outer = Tasks(8, [&] {
        auto nested = Tasks(4, [&] { ++inner; });
        pool.Submit(nested, 8);
        for (auto const& task : nested)
            pool.Wait(*task);
    });
    pool.Submit(outer, 8);
    for (auto const& task : outer)
        pool.Wait(*task);
    EXPECT_EQ(inner.load(), 32);
    for (auto const& task : outer)
        EXPECT_TRUE(task->mDone);
    EXPECT_LE(pool.ThreadCount(), 2u);  // the submitting thread is the third
}

TEST(BlockPool, OneThreadRunsEverythingOnTheWaitingThread)
{
    BlockPool pool(1);
    int runs = 0;  // no other thread: no race
    auto tasks = Tasks(5, [&] { ++runs; });
    pool.Submit(tasks, 4);
    for (auto const& task : tasks)
        pool.Wait(*task);
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(pool.ThreadCount(), 0u);
    EXPECT_EQ(pool.MaxThreads(), 1u);
    EXPECT_EQ(BlockPool(0).MaxThreads(), 1u);
}
