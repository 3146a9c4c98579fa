#pragma once
// Named signals and slots that the layout wires together by name.

#include "Log.h"

#include <boost/any.hpp>
#include <boost/signals2.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
enum class FunctionType : int
{
    kVoid = 0,
    kInt = 1,
    kIntInt = 2,
    kString = 3,
    kStringString = 4,
    kStringInt = 5,
    kDouble = 6,
    kDoubleDouble = 7
};

struct SignalInfo
{
    SignalInfo() = default;
    SignalInfo(std::string name, FunctionType type, boost::any value)
        : mName(std::move(name)), mType(type), mValue(std::move(value))
    {
    }

    std::string mName;
    FunctionType mType = FunctionType::kVoid;
    boost::any mValue;  // signal: boost::signals2::signal<T>* (not owned); slot: std::function<T>
};

class Slots;

class Signals
{
public:
    virtual ~Signals() = default;

    // Adds `signal` under `name`; a taken name keeps its first signal (warning in "internal").
    template <class T>
    void RegisterSignal(std::string name, FunctionType type, boost::signals2::signal<T>* signal)
    {
        if (mSignals.count(name))
        {
            VLOG_WARNING("internal", "Signals:", __LINE__, " [ RegisterSignal ] ",
                         "signal is registered for the second time : ", name);
            return;
        }
        SignalInfo info(name, type, signal);
        mSignals.emplace(std::move(name), std::move(info));
    }

    // Copies the entry of `name`; false (warning in "internal") when there is none.
    bool GetSignal(std::string const& name, SignalInfo& out) const;

private:
    friend class SignalConnector;
    using ConnectionKey = std::tuple<const Signals*, std::string, const Slots*, std::string>;

    std::map<std::string, SignalInfo> mSignals;
    std::map<ConnectionKey, boost::signals2::connection> mConnections;
};

class Slots
{
public:
    Slots() : mLifetime(std::make_shared<char>(0)) {}
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    // Connections to these slots are dropped with the object: no emission reaches it afterwards.
    virtual ~Slots() = default;

    // Adds `slot` under `name`; a taken name keeps its first slot (warning in "internal").
    template <class T>
    void RegisterSlot(std::string name, FunctionType type, std::function<T> slot)
    {
        if (mSlots.count(name))
        {
            VLOG_WARNING("internal", "Signals:", __LINE__, " [ RegisterSlot ] ",
                         "slot is registered for the second time : ", name);
            return;
        }
        SignalInfo info(name, type, std::move(slot));
        mSlots.emplace(std::move(name), std::move(info));
    }

    // Copies the entry of `name`; false (warning in "internal") when there is none.
    bool GetSlot(std::string const& name, SignalInfo& out) const;
    // Whether a slot is registered under `name` (no log line).
    bool HasSlot(std::string const& name) const { return mSlots.count(name) != 0; }

private:
    friend class SignalConnector;

    std::map<std::string, SignalInfo> mSlots;
    std::shared_ptr<char> mLifetime;  // tracked by every connection made to these slots
};

namespace detail
{
// A connected slot that refuses to run again while it is running: signals joined in a circle
// (two toggles that follow each other) would otherwise recurse until the stack overflows. The
// nested call is dropped with an error line.
template <class T>
struct LoopGuardedSlot;

template <class... Args>
struct LoopGuardedSlot<void(Args...)>
{
    std::function<void(Args...)> mCallable;
    std::string mName;
    std::shared_ptr<bool> mRunning = std::make_shared<bool>(false);

    void operator()(Args... args) const
    {
        if (*mRunning)
        {
            VLOG_ERROR("internal", "Signals:", __LINE__, " [ Connect ] ", "slot ", mName,
                       " reached again while it runs (connections in a loop); call dropped");
            return;
        }
        struct Running
        {
            bool& mFlag;
            explicit Running(bool& flag) : mFlag(flag) { mFlag = true; }
            ~Running() { mFlag = false; }
        } running(*mRunning);
        mCallable(args...);
    }
};
}  // namespace detail

class SignalConnector
{
public:
    SignalConnector(Signals* source, Slots* destination) : mSource(source), mDestination(destination) {}
    virtual ~SignalConnector() = default;

    // Connects the source's signal to the destination's slot of the same type; true when a new
    // connection was made, otherwise false with a log line.
    bool Connect(std::string const& signal, std::string const& slot);

    // The typed step for one signature T.
    template <class T>
    static bool Connect(Signals& source, Slots& destination, SignalInfo const& signal, SignalInfo const& slot)
    {
        auto* target = boost::any_cast<boost::signals2::signal<T>*>(signal.mValue);
        if (!target)
        {
            VLOG_ERROR("internal", "Signals:", __LINE__, " [ Connect ] ",
                       "any_cast<boost::signals2::signal<??? *> failed ");
            return false;
        }
        const auto& callable = boost::any_cast<std::function<T> const&>(slot.mValue);
        if (!callable)
        {
            VLOG_ERROR("internal", "Signals:", __LINE__, " [ Connect ] ",
                       "any_cast<boost::signals2::slot<??? *> failed ");
            return false;
        }
        Signals::ConnectionKey key(&source, signal.mName, &destination, slot.mName);
        auto existing = source.mConnections.find(key);
        if (existing != source.mConnections.end())
        {
            if (existing->second.connected())
            {
                VLOG_ERROR("internal", "Signals:", __LINE__, " [ Connect ] ", "connection already exists");
                return false;
            }
            // A former destination at the same address was destroyed with its connections.
            source.mConnections.erase(existing);
        }
        typename boost::signals2::signal<T>::slot_type wired(detail::LoopGuardedSlot<T>{callable, slot.mName});
        wired.track_foreign(std::weak_ptr<char>(destination.mLifetime));
        source.mConnections.emplace(std::move(key), target->connect(wired, boost::signals2::at_back));
        return true;
    }

private:
    Signals* mSource;
    Slots* mDestination;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
