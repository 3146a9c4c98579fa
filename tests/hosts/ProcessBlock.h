#pragma once
// Process data of the direct test host: parameter change queues with sample offsets, event
// lists, and one block of audio buffers with everything a plug-in's process() reads. Queues
// and lists keep points and events in the order they were added, unsorted, so that tests can
// also send what a misbehaving host sends.

#include "HostObjects.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <utility>
#include <vector>

namespace tavrin::test::host
{
class ParamValueQueue : public HostObject<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit ParamValueQueue(Steinberg::Vst::ParamID id) : mId(id) {}
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(mPoints.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    // (offset, value) in the order added.
    const std::vector<std::pair<Steinberg::int32, double>>& points() const { return mPoints; }

private:
    Steinberg::Vst::ParamID mId;
    std::vector<std::pair<Steinberg::int32, double>> mPoints;
};

class ParameterChanges : public HostObject<Steinberg::Vst::IParameterChanges>
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(mQueues.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    // Answers the queue of id, added at the end when there is none yet.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    // Adds one point to the queue of id.
    void addPoint(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value);
    // The queue of id, or null.
    ParamValueQueue* find(Steinberg::Vst::ParamID id) const;
    void clear() { mQueues.clear(); }

private:
    std::vector<Steinberg::IPtr<ParamValueQueue>> mQueues;
};

class EventList : public HostObject<Steinberg::Vst::IEventList>
{
public:
    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(mEvents.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    void addNoteOn(Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity = 1.0f,
                   Steinberg::int16 channel = 0);
    void addNoteOff(Steinberg::int32 sampleOffset, Steinberg::int16 pitch, Steinberg::int16 channel = 0);
    const std::vector<Steinberg::Vst::Event>& events() const { return mEvents; }
    void clear() { mEvents.clear(); }

private:
    std::vector<Steinberg::Vst::Event> mEvents;
};

// Buffers and process data for blocks of up to maxSamples 32-bit samples, one entry of
// outputChannels (inputChannels) per output (input) audio bus.
class ProcessBlock
{
public:
    ProcessBlock(Steinberg::int32 maxSamples, std::vector<Steinberg::int32> outputChannels,
                 std::vector<Steinberg::int32> inputChannels = {}, double sampleRate = 44100.0);

    // Process data for the next block: outputs zeroed, the changes and events added so far
    // attached. Tests may alter the answer (null lists, odd sample counts) before processing.
    Steinberg::Vst::ProcessData& data(Steinberg::int32 numSamples);

    float* output(Steinberg::int32 bus, Steinberg::int32 channel);
    float* input(Steinberg::int32 bus, Steinberg::int32 channel);
    // Clears parameter changes and events, in and out, for the next block.
    void clearForNextBlock();

    ParameterChanges& inputChanges() { return *mInputChanges; }
    ParameterChanges& outputChanges() { return *mOutputChanges; }
    EventList& inputEvents() { return *mInputEvents; }
    EventList& outputEvents() { return *mOutputEvents; }
    Steinberg::Vst::ProcessContext& context() { return mContext; }
    Steinberg::int32 maxSamples() const { return mMaxSamples; }

private:
    struct Bus
    {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
    };
    static void makeBuses(const std::vector<Steinberg::int32>& counts, Steinberg::int32 maxSamples,
                          std::vector<Bus>& buses, std::vector<Steinberg::Vst::AudioBusBuffers>& buffers);

    Steinberg::int32 mMaxSamples;
    std::vector<Bus> mInputs;
    std::vector<Bus> mOutputs;
    std::vector<Steinberg::Vst::AudioBusBuffers> mInputBuffers;
    std::vector<Steinberg::Vst::AudioBusBuffers> mOutputBuffers;
    Steinberg::IPtr<ParameterChanges> mInputChanges;
    Steinberg::IPtr<ParameterChanges> mOutputChanges;
    Steinberg::IPtr<EventList> mInputEvents;
    Steinberg::IPtr<EventList> mOutputEvents;
    Steinberg::Vst::ProcessContext mContext{};
    Steinberg::Vst::ProcessData mData{};
};
}  // namespace tavrin::test::host
