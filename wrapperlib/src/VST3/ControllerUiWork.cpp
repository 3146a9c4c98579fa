/*
 * Collects engine values and restart flags under one mutex and hands them to the two callbacks
 * later, either from a job posted to the editor host or from direct calls to ApplyFeedback and
 * RunRestart. The state sits in a shared Core, which a posted job keeps alive even when the owner
 * is gone. mMutex covers the kept data for short moments and mRunMutex is held while callbacks
 * run; where both are needed, mRunMutex is taken first.
 */
#include "VST3/ControllerUiWork.h"

#include "Params/InternalParamIds.h"
#include "VST3/EditorHost.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
namespace
{
// A count, not a flag, because deliveries nest: leaving an inner one must not end the outer one.
thread_local int tDeliveryDepth = 0;
}

struct ControllerUiWork::Core
{
    std::mutex mMutex;
    // Held while the work runs and while the owner goes: posted work never meets a dead owner.
    std::recursive_mutex mRunMutex;
    ControllerUiWork* mOwner = nullptr;
    std::unordered_map<unsigned, std::vector<uint8_t>> mLatest;
    std::vector<unsigned> mOrder; // ids of mLatest in order of first arrival
    int32_t mRestartFlags = 0;
    bool mPosted = false;
    // Both flags are written under mMutex but read without it, so a UI entry point with nothing to
    // do takes no lock.
    std::atomic<bool> mHasFeedback{false};
    std::atomic<bool> mHasRestart{false};
};

ControllerUiWork::Delivery::Delivery()
{
    ++tDeliveryDepth;
}

ControllerUiWork::Delivery::~Delivery()
{
    --tDeliveryDepth;
}

ControllerUiWork::ControllerUiWork(Apply apply, Restart restart)
    : mApply(std::move(apply)), mRestart(std::move(restart)), mCore(std::make_shared<Core>())
{
    mCore->mOwner = this;
}

ControllerUiWork::~ControllerUiWork()
{
    std::lock_guard<std::recursive_mutex> run(mCore->mRunMutex);
    std::lock_guard<std::mutex> lock(mCore->mMutex);
    mCore->mOwner = nullptr;
}

bool ControllerUiWork::KeepFeedback(unsigned id, void const* data, unsigned size)
{
    if (!InternalParamIds::IsInternalParam(id) ||
        InternalParamIds::InternalIndex(id) >= ParameterDescriptors::getInstance()->InternalParamCount())
        return false;
    uint8_t const* bytes = static_cast<uint8_t const*>(data);
    std::lock_guard<std::mutex> lock(mCore->mMutex);
    // Only a new id joins mOrder, so arrivals A, B, A are applied as A, B, with A's second value.
    auto const kept = mCore->mLatest.try_emplace(id);
    if (bytes)
        kept.first->second.assign(bytes, bytes + size);
    else
        kept.first->second.clear();
    if (kept.second)
        mCore->mOrder.push_back(id);
    mCore->mHasFeedback.store(true, std::memory_order_release);
    PostLocked();
    return true;
}

void ControllerUiWork::RequestRestart(int32_t flags)
{
    if (flags == 0)
        return;
    std::lock_guard<std::mutex> lock(mCore->mMutex);
    mCore->mRestartFlags |= flags;
    mCore->mHasRestart.store(true, std::memory_order_release);
    PostLocked();
}

void ControllerUiWork::PostLocked()
{
    if (mCore->mPosted)
        return;
    IEditorHost* host = GetEditorHost();
    if (!host)
        return;
    std::shared_ptr<Core> core = mCore;
    // Runs with mMutex held, so the host must not run the job inside Post: the job locks mMutex
    // itself. When Post returns false, mPosted stays false and the next request tries again.
    mCore->mPosted = host->Post([core] {
        std::lock_guard<std::recursive_mutex> run(core->mRunMutex);
        ControllerUiWork* owner = nullptr;
        {
            std::lock_guard<std::mutex> lock(core->mMutex);
            // Reset before the callbacks run, so that work arriving during them posts a new job.
            core->mPosted = false;
            owner = core->mOwner;
        }
        if (owner)
        {
            owner->ApplyFeedback();
            owner->RunRestart();
        }
    });
}

void ControllerUiWork::ApplyFeedback()
{
    if (!mCore->mHasFeedback.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::recursive_mutex> run(mCore->mRunMutex);
    std::unordered_map<unsigned, std::vector<uint8_t>> latest;
    std::vector<unsigned> order;
    {
        std::lock_guard<std::mutex> lock(mCore->mMutex);
        // Swapped out so that mApply runs without mMutex; a callback may then keep new feedback
        // without deadlock.
        latest.swap(mCore->mLatest);
        order.swap(mCore->mOrder);
        mCore->mHasFeedback.store(false, std::memory_order_release);
    }
    for (unsigned id : order)
    {
        std::vector<uint8_t> const& bytes = latest[id];
        mApply(id, bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned>(bytes.size()));
    }
}

void ControllerUiWork::RunRestart()
{
    if (tDeliveryDepth > 0 || !mCore->mHasRestart.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::recursive_mutex> run(mCore->mRunMutex);
    int32_t flags = 0;
    {
        std::lock_guard<std::mutex> lock(mCore->mMutex);
        flags = std::exchange(mCore->mRestartFlags, 0);
        mCore->mHasRestart.store(false, std::memory_order_release);
    }
    // The flags can be gone by now, through Clear or another run between the unlocked check and
    // the lock.
    if (flags == 0)
        return;
    Delivery restarting; // the host reads the mapping again from inside
    mRestart(flags);
}

void ControllerUiWork::Clear()
{
    // mPosted is left alone: a job still on its way finds nothing kept and does nothing.
    std::lock_guard<std::mutex> lock(mCore->mMutex);
    mCore->mLatest.clear();
    mCore->mOrder.clear();
    mCore->mRestartFlags = 0;
    mCore->mHasFeedback.store(false, std::memory_order_release);
    mCore->mHasRestart.store(false, std::memory_order_release);
}

size_t ControllerUiWork::KeptCount() const
{
    std::lock_guard<std::mutex> lock(mCore->mMutex);
    return mCore->mLatest.size();
}
}  // namespace WrapperLib
}  // namespace Velmara
