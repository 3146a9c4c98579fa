#pragma once
// Work of the edit controller that arrives off the thread of the host's UI calls, or inside a
// host call that must not be re-entered: the engine's feedback (kept as the latest value per
// internal parameter, so the queue never outgrows the parameter set) and the host restarts
// that MIDI learn asks for. Both are posted once per burst to the message thread; feedback is
// also applied at every UI entry point, restarts at the UI entry points that deliver no value.
// Nothing is applied on the thread that hands the work in.

#include <cstdint>
#include <functional>
#include <memory>

namespace Velmara
{
namespace WrapperLib
{
class ControllerUiWork
{
public:
    using Apply = std::function<void(unsigned id, void const* data, unsigned size)>;
    using Restart = std::function<void(int32_t flags)>;

    ControllerUiWork(Apply apply, Restart restart);
    // Posted work that has not run yet does nothing afterwards.
    ~ControllerUiWork();
    ControllerUiWork(ControllerUiWork const&) = delete;
    ControllerUiWork& operator=(ControllerUiWork const&) = delete;

    // Any thread: keeps an engine value (replacing one kept for the same parameter) and posts.
    // False, keeping nothing, when the id names no internal parameter of the registry.
    bool KeepFeedback(unsigned id, void const* data, unsigned size);
    // Any thread: asks for a host restart with these flags, joined with those already asked.
    void RequestRestart(int32_t flags);

    // UI thread: applies the kept feedback in the order the parameters first arrived.
    void ApplyFeedback();
    // UI thread: the asked restart, unless this thread is delivering a value (then it waits
    // for the posted work or the next UI entry point outside a delivery).
    void RunRestart();
    // Drops what is kept.
    void Clear();

    // Marks a value delivery on this thread for its lifetime (the host's value changes and
    // messages, and a running restart, inside which the host calls back).
    class Delivery
    {
    public:
        Delivery();
        ~Delivery();
        Delivery(Delivery const&) = delete;
        Delivery& operator=(Delivery const&) = delete;
    };

    // Number of parameters with kept feedback (tests).
    size_t KeptCount() const;

private:
    struct Core;
    void PostLocked();

    Apply mApply;
    Restart mRestart;
    std::shared_ptr<Core> mCore;
};
}  // namespace WrapperLib
}  // namespace Velmara
