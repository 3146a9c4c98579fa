#include "ProcessBlock.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tavrin::test::host
{
tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kResultFalse;
    sampleOffset = mPoints[static_cast<size_t>(index)].first;
    value = mPoints[static_cast<size_t>(index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    index = getPointCount();
    mPoints.emplace_back(sampleOffset, value);
    return kResultOk;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;
    return mQueues[static_cast<size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (size_t i = 0; i < mQueues.size(); ++i)
    {
        if (mQueues[i]->getParameterId() == id)
        {
            index = static_cast<int32>(i);
            return mQueues[i].get();
        }
    }
    index = getParameterCount();
    mQueues.push_back(owned(new ParamValueQueue(id)));
    return mQueues.back().get();
}

void ParameterChanges::addPoint(ParamID id, int32 sampleOffset, double value)
{
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    queue->addPoint(sampleOffset, value, index);
}

ParamValueQueue* ParameterChanges::find(ParamID id) const
{
    for (const auto& queue : mQueues)
        if (queue->getParameterId() == id)
            return queue.get();
    return nullptr;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= getEventCount())
        return kResultFalse;
    e = mEvents[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e)
{
    mEvents.push_back(e);
    return kResultOk;
}

void EventList::addNoteOn(int32 sampleOffset, int16 pitch, float velocity, int16 channel)
{
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = sampleOffset;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    addEvent(e);
}

void EventList::addNoteOff(int32 sampleOffset, int16 pitch, int16 channel)
{
    Event e{};
    e.type = Event::kNoteOffEvent;
    e.sampleOffset = sampleOffset;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = 0.0f;
    e.noteOff.noteId = -1;
    addEvent(e);
}

ProcessBlock::ProcessBlock(int32 maxSamples, std::vector<int32> outputChannels, std::vector<int32> inputChannels,
                           double sampleRate)
    : mMaxSamples(maxSamples),
      mInputChanges(owned(new ParameterChanges)),
      mOutputChanges(owned(new ParameterChanges)),
      mInputEvents(owned(new EventList)),
      mOutputEvents(owned(new EventList))
{
    makeBuses(inputChannels, maxSamples, mInputs, mInputBuffers);
    makeBuses(outputChannels, maxSamples, mOutputs, mOutputBuffers);
    mContext.sampleRate = sampleRate;
    mContext.tempo = 120.0;
    mContext.timeSigNumerator = 4;
    mContext.timeSigDenominator = 4;
    mContext.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
}

void ProcessBlock::makeBuses(const std::vector<int32>& counts, int32 maxSamples, std::vector<Bus>& buses,
                             std::vector<AudioBusBuffers>& buffers)
{
    buses.resize(counts.size());
    buffers.resize(counts.size());
    for (size_t b = 0; b < counts.size(); ++b)
    {
        Bus& bus = buses[b];
        bus.channels.assign(static_cast<size_t>(counts[b]), std::vector<float>(static_cast<size_t>(maxSamples), 0.0f));
        for (auto& channel : bus.channels)
            bus.pointers.push_back(channel.data());
        buffers[b] = AudioBusBuffers{};
        buffers[b].numChannels = counts[b];
        buffers[b].channelBuffers32 = bus.pointers.data();
    }
}

ProcessData& ProcessBlock::data(int32 numSamples)
{
    for (auto& bus : mOutputs)
        for (auto& channel : bus.channels)
            std::fill(channel.begin(), channel.end(), 0.0f);
    for (auto& buffers : mOutputBuffers)
        buffers.silenceFlags = 0;
    mData = ProcessData{};
    mData.processMode = kRealtime;
    mData.symbolicSampleSize = kSample32;
    mData.numSamples = numSamples;
    mData.numInputs = static_cast<int32>(mInputBuffers.size());
    mData.numOutputs = static_cast<int32>(mOutputBuffers.size());
    mData.inputs = mInputBuffers.empty() ? nullptr : mInputBuffers.data();
    mData.outputs = mOutputBuffers.empty() ? nullptr : mOutputBuffers.data();
    mData.inputParameterChanges = mInputChanges.get();
    mData.outputParameterChanges = mOutputChanges.get();
    mData.inputEvents = mInputEvents.get();
    mData.outputEvents = mOutputEvents.get();
    mData.processContext = &mContext;
    return mData;
}

float* ProcessBlock::output(int32 bus, int32 channel)
{
    return mOutputs.at(static_cast<size_t>(bus)).channels.at(static_cast<size_t>(channel)).data();
}

float* ProcessBlock::input(int32 bus, int32 channel)
{
    return mInputs.at(static_cast<size_t>(bus)).channels.at(static_cast<size_t>(channel)).data();
}

void ProcessBlock::clearForNextBlock()
{
    mInputChanges->clear();
    mOutputChanges->clear();
    mInputEvents->clear();
    mOutputEvents->clear();
}
}  // namespace tavrin::test::host
