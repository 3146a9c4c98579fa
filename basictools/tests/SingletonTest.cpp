/*
 * Checks that CSingleton makes one object per derived class on first use, even when threads race
 * for it, and can destroy it and make it again. Small classes count their constructions in static
 * members, which outlive the instances and so carry over between tests.
 */
#include "Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
class Counted : public CSingleton<Counted>
{
public:
    static inline std::atomic<int> constructed{0};

private:
    // The constructor is private, so the base template needs friendship to create the object.
    friend class CSingleton<Counted>;
    Counted() { ++constructed; }
};

class Other : public CSingleton<Other>
{
private:
    friend class CSingleton<Other>;
    Other() = default;
};

class FailsOnce : public CSingleton<FailsOnce>
{
public:
    static inline int attempts = 0;

private:
    friend class CSingleton<FailsOnce>;
    FailsOnce()
    {
        // The count rises even when the constructor throws: the first try leaves 1, the second
        // succeeds and leaves 2.
        if (attempts++ == 0)
            throw std::runtime_error("first construction fails");
    }
};
}  // namespace

TEST(SingletonTest, ThreadsRacingForTheFirstInstanceGetOneObject)
{
    constexpr int kThreads = 16;
    std::atomic<bool> go{false};
    std::vector<Counted*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            // Each thread writes only its own slot, and the slots are read after the joins, so the
            // vector needs no lock.
            seen[i] = Counted::getInstance();
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Counted::constructed.load(), 1);
    EXPECT_EQ(std::set<Counted*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(Counted::peekInstance(), seen[0]);
    EXPECT_NE(static_cast<void*>(Other::getInstance()), static_cast<void*>(seen[0]));
    EXPECT_NE(&CSingleton<Counted>::mMutex, &CSingleton<Other>::mMutex);
}

TEST(SingletonTest, DestroyedInstanceIsMadeAgainOnNextUse)
{
    Counted* first = Counted::getInstance();
    const int before = Counted::constructed.load();
    Counted::destroyInstance();
    EXPECT_EQ(Counted::peekInstance(), nullptr);
    Counted* second = Counted::getInstance();
    EXPECT_NE(second, nullptr);
    // Counting constructions is surer than comparing pointers, since the new object may get the
    // old address.
    EXPECT_EQ(Counted::constructed.load(), before + 1);
    (void)first;
    {
        std::lock_guard<std::mutex> lock(CSingleton<Counted>::mMutex);
        Counted::destroyInstanceLocked();
    }
    EXPECT_EQ(Counted::peekInstance(), nullptr);
}

TEST(SingletonTest, ThrowingConstructorLeavesNoInstanceAndTheMutexFree)
{
    EXPECT_THROW(FailsOnce::getInstance(), std::runtime_error);
    EXPECT_EQ(FailsOnce::peekInstance(), nullptr);
    // This call would block forever if the failed construction had left the mutex locked.
    EXPECT_NE(FailsOnce::getInstance(), nullptr);
    EXPECT_EQ(FailsOnce::attempts, 2);
}
