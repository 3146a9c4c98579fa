#pragma once
// The host side of the VST3 interfaces, for everything that hosts a plug-in (the VST2 adapter,
// the editor's run-loop bridge, the test hosts): reference-counted host objects, objects owned
// by their container, and fixed-capacity parameter changes and event lists that never
// allocate once made.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

namespace Velmara
{
namespace Vst3Host
{
// The FUnknown queryInterface of an object offering one interface I.
template <typename I>
Steinberg::tresult QueryOne(I* self, const Steinberg::TUID iid, void** obj)
{
    if (!obj)
        return Steinberg::kInvalidArgument;
    if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)
        || Steinberg::FUnknownPrivate::iidEqual(iid, I::iid))
    {
        self->addRef();
        *obj = self;
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

// A heap object offering one interface I; starts with one reference, deleted by the last
// release.
template <typename I>
class HostObject : public I
{
public:
    virtual ~HostObject() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return QueryOne<I>(this, iid, obj);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        const Steinberg::uint32 left = --mRefCount;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<Steinberg::uint32> mRefCount{1};
};

// An object offering one interface I that its container owns: references are not counted.
template <typename I>
class EmbeddedObject : public I
{
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return QueryOne<I>(this, iid, obj);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

protected:
    ~EmbeddedObject() = default;
};

// The points of one parameter in one block, in the order added (unsorted), at most the
// capacity given when made.
class FixedParamValueQueue : public EmbeddedObject<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit FixedParamValueQueue(size_t capacity = 1) : mCapacity(capacity) { mPoints.reserve(capacity); }

    void Reset(Steinberg::Vst::ParamID id)
    {
        mId = id;
        mPoints.clear();
    }
    bool Full() const { return mPoints.size() >= mCapacity; }
    // (offset, value) in the order added.
    const std::vector<std::pair<Steinberg::int32, double>>& Points() const { return mPoints; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(mPoints.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;
        sampleOffset = mPoints[static_cast<size_t>(index)].first;
        value = mPoints[static_cast<size_t>(index)].second;
        return Steinberg::kResultOk;
    }
    // Refused when the queue is full.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override
    {
        if (Full())
            return Steinberg::kResultFalse;
        index = getPointCount();
        mPoints.emplace_back(sampleOffset, value);
        return Steinberg::kResultOk;
    }

private:
    Steinberg::Vst::ParamID mId = 0;
    size_t mCapacity;
    std::vector<std::pair<Steinberg::int32, double>> mPoints;
};

// At most `queues` queues of at most `points` points each. A parameter whose queue is full
// gets a further queue; what does not fit in any is refused.
class FixedParameterChanges : public EmbeddedObject<Steinberg::Vst::IParameterChanges>
{
public:
    FixedParameterChanges(size_t queues, size_t points)
    {
        mQueues.reserve(queues);
        for (size_t i = 0; i < queues; ++i)
            mQueues.emplace_back(points);
    }

    void Clear() { mCount = 0; }
    // Adds one point for id; false when it does not fit.
    bool Add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value)
    {
        Steinberg::int32 index = 0;
        Steinberg::Vst::IParamValueQueue* queue = addParameterData(id, index);
        return queue && queue->addPoint(sampleOffset, value, index) == Steinberg::kResultOk;
    }
    // The first queue of id, or null.
    FixedParamValueQueue* Find(Steinberg::Vst::ParamID id)
    {
        for (Steinberg::int32 i = 0; i < mCount; ++i)
            if (mQueues[static_cast<size_t>(i)].getParameterId() == id)
                return &mQueues[static_cast<size_t>(i)];
        return nullptr;
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return mCount; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        return index >= 0 && index < mCount ? &mQueues[static_cast<size_t>(index)] : nullptr;
    }
    // The last queue of id that has room, else a new one; null when every queue is taken.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override
    {
        for (Steinberg::int32 i = mCount - 1; i >= 0; --i)
        {
            FixedParamValueQueue& queue = mQueues[static_cast<size_t>(i)];
            if (queue.getParameterId() == id && !queue.Full())
            {
                index = i;
                return &queue;
            }
        }
        if (mCount >= static_cast<Steinberg::int32>(mQueues.size()))
            return nullptr;
        index = mCount++;
        FixedParamValueQueue& queue = mQueues[static_cast<size_t>(index)];
        queue.Reset(id);
        return &queue;
    }

private:
    std::vector<FixedParamValueQueue> mQueues;
    Steinberg::int32 mCount = 0;
};

// At most `capacity` events, in the order added.
class FixedEventList : public EmbeddedObject<Steinberg::Vst::IEventList>
{
public:
    explicit FixedEventList(size_t capacity) : mCapacity(capacity) { mEvents.reserve(capacity); }

    void Clear() { mEvents.clear(); }
    const std::vector<Steinberg::Vst::Event>& Events() const { return mEvents; }

    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(mEvents.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return Steinberg::kResultFalse;
        e = mEvents[static_cast<size_t>(index)];
        return Steinberg::kResultOk;
    }
    // Refused when the list is full.
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override
    {
        if (mEvents.size() >= mCapacity)
            return Steinberg::kResultFalse;
        mEvents.push_back(e);
        return Steinberg::kResultOk;
    }

private:
    size_t mCapacity;
    std::vector<Steinberg::Vst::Event> mEvents;
};
}  // namespace Vst3Host
}  // namespace Velmara
