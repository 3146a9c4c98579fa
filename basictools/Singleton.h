#pragma once
// Lazily created process singletons: one instance and one creation mutex per type.

#include <atomic>
#include <memory>
#include <mutex>

template <class T>
class CSingleton
{
public:
    // The instance, created on first call under the type's own mutex.
    static T* getInstance()
    {
        T* p = sInstance.load(std::memory_order_acquire);
        if (p)
            return p;
        std::lock_guard<std::mutex> lock(mMutex);
        p = sInstance.load(std::memory_order_relaxed);
        if (!p)
        {
            std::unique_ptr<T> created(new T());
            p = created.get();
            m_pSingleton = std::move(created);
            sInstance.store(p, std::memory_order_release);
        }
        return p;
    }

    // The instance if it exists, without creating it.
    static T* peekInstance() { return sInstance.load(std::memory_order_acquire); }

    // Destroys the instance; the next getInstance() creates a new one.
    static void destroyInstance()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        destroyInstanceLocked();
    }

    // Same, for a caller that already holds mMutex.
    static void destroyInstanceLocked()
    {
        sInstance.store(nullptr, std::memory_order_release);
        m_pSingleton.reset();
    }

    static inline std::mutex mMutex;

protected:
    CSingleton() = default;
    virtual ~CSingleton() = default;
    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

private:
    static inline std::unique_ptr<T> m_pSingleton;
    static inline std::atomic<T*> sInstance{nullptr};
};
