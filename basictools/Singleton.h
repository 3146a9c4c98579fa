#pragma once
// Lazily created process singletons: one instance and one creation mutex per type.
//
// A type that other threads may still be using when its instance is ended declares
// `static constexpr bool kKeptForProcess = true` and the members `Begin()` and `End()`:
// its object is then made once and kept until the process ends; destroyInstance() calls
// End() and the next getInstance() calls Begin() on the same object, so a thread that
// fetched the instance before the end never touches freed memory.

#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>

namespace Velmara::detail
{
template <class T, class = void>
struct KeptForProcess : std::false_type
{
};
template <class T>
struct KeptForProcess<T, std::void_t<decltype(T::kKeptForProcess)>> : std::bool_constant<T::kKeptForProcess>
{
};
}  // namespace Velmara::detail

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
            if constexpr (Velmara::detail::KeptForProcess<T>::value)
            {
                if (m_pSingleton)
                {
                    m_pSingleton->Begin();
                    p = m_pSingleton.get();
                    sInstance.store(p, std::memory_order_release);
                    return p;
                }
            }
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
        T* p = sInstance.exchange(nullptr, std::memory_order_acq_rel);
        if constexpr (Velmara::detail::KeptForProcess<T>::value)
        {
            if (p)
                p->End();
        }
        else
        {
            (void)p;
            m_pSingleton.reset();
        }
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
