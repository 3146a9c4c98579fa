#pragma once
// Process data of the direct test host: parameter change queues with sample offsets, event
// lists, and one block of audio buffers with everything a plug-in's process() reads. Queues
// and lists keep points and events in the order they were added, unsorted, so that tests can
// also send what a misbehaving host sends.

#include "HostObjects.h"
#include "vst3/HostKit.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <memory>
#include <utility>
#include <vector>

namespace tavrin::test::host
{
// Parameter changes and events of one block, on the host kit's fixed-capacity lists (large
// enough for any test; what does not fit is refused as a full host list would refuse it).
class ParameterChanges : public Velmara::Vst3Host::FixedParameterChanges
{
public:
    static constexpr size_t kQueues = 4096;
    static constexpr size_t kPointsPerQueue = 256;
    ParameterChanges() : FixedParameterChanges(kQueues, kPointsPerQueue) {}

    // Adds one point to the queue of id.
    void addPoint(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value)
    {
        Add(id, sampleOffset, value);
    }
    // The queue of id, or null.
    Velmara::Vst3Host::FixedParamValueQueue* find(Steinberg::Vst::ParamID id) { return Find(id); }
    void clear() { Clear(); }
};

class EventList : public Velmara::Vst3Host::FixedEventList
{
public:
    static constexpr size_t kCapacity = 8192;
    EventList() : FixedEventList(kCapacity) {}

    void addNoteOn(Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity = 1.0f,
                   Steinberg::int16 channel = 0);
    void addNoteOff(Steinberg::int32 sampleOffset, Steinberg::int16 pitch, Steinberg::int16 channel = 0);
    const std::vector<Steinberg::Vst::Event>& events() const { return Events(); }
    void clear() { Clear(); }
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
    std::unique_ptr<ParameterChanges> mInputChanges;
    std::unique_ptr<ParameterChanges> mOutputChanges;
    std::unique_ptr<EventList> mInputEvents;
    std::unique_ptr<EventList> mOutputEvents;
    Steinberg::Vst::ProcessContext mContext{};
    Steinberg::Vst::ProcessData mData{};
};
}  // namespace tavrin::test::host
