#pragma once
// Events of the update manager and their synchronous listener sets.

#include <set>
#include <string>

namespace UpdateManager
{
struct ProductChangedEvent
{
    std::string sku;
};

struct DownloadProgressEvent
{
    std::string sku;
    double progress = 0.0;  // 0..1 while downloading, 100.0 on completion
    bool done = false;
};

struct ProductListChangedEvent
{
};

template <class E>
class IEventListener
{
public:
    virtual ~IEventListener() = default;
    virtual void notify(const E& event) = 0;
};

// Listeners are not owned; a listener removes itself before it is destroyed.
template <class E>
class EventSource
{
public:
    virtual ~EventSource() = default;

    void AddListener(IEventListener<E>* listener) { mListeners.insert(listener); }
    void RemoveListener(IEventListener<E>* listener) { mListeners.erase(listener); }

    // Calls every listener on this thread; a listener may add or remove listeners meanwhile.
    void Notify(const E& event)
    {
        const std::set<IEventListener<E>*> listeners = mListeners;
        for (IEventListener<E>* listener : listeners)
            if (mListeners.count(listener))
                listener->notify(event);
    }

protected:
    std::set<IEventListener<E>*> mListeners;
};
}  // namespace UpdateManager
