/*
 * Turns notes into VST3 events and owns the buffers, bus records and change lists that one
 * process() call works on. The constructor allocates the audio buffers once; data() then points a
 * fresh ProcessData at these members, so its answer is usable only while the block lives. A test
 * adds changes and events, calls data(), processes and reads output(). Since data() keeps the
 * lists, clearForNextBlock() has to come before the next block, or the same events are sent again.
 */
#include "ProcessBlock.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tavrin::test::host
{
void EventList::addNoteOn(int32 sampleOffset, int16 pitch, float velocity, int16 channel)
{
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = sampleOffset;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    // -1 is VST3's "no note id": the matching note-off is then found by channel and pitch.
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
      mInputChanges(std::make_unique<ParameterChanges>()),
      mOutputChanges(std::make_unique<ParameterChanges>()),
      mInputEvents(std::make_unique<EventList>()),
      mOutputEvents(std::make_unique<EventList>())
{
    makeBuses(inputChannels, maxSamples, mInputs, mInputBuffers);
    makeBuses(outputChannels, maxSamples, mOutputs, mOutputBuffers);
    mContext.sampleRate = sampleRate;
    mContext.tempo = 120.0;
    mContext.timeSigNumerator = 4;
    mContext.timeSigDenominator = 4;
    // Only tempo and time signature are flagged valid and the playing flag is absent, so a plug-in
    // sees a stopped transport until a test changes context().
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
        // Taken only after all the push_backs, which may move the pointer array. Counts {2, 1}
        // give two buses, with two channel pointers and one.
        buffers[b].channelBuffers32 = bus.pointers.data();
    }
}

ProcessData& ProcessBlock::data(int32 numSamples)
{
    // Clears the full maxSamples of each channel, not just numSamples. Inputs are left alone, so
    // what a test wrote there is sent again.
    for (auto& bus : mOutputs)
        for (auto& channel : bus.channels)
            std::fill(channel.begin(), channel.end(), 0.0f);
    // The plug-in may have set these flags in the last block.
    for (auto& buffers : mOutputBuffers)
        buffers.silenceFlags = 0;
    // Starting from an empty record drops whatever a test altered in the previous answer.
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
    // at() throws for an index out of range; a negative one becomes a huge size_t and throws too.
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
