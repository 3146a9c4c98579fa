/*
 * Plays the host for the block tests. A test fills the change and event lists of a HostBlock,
 * takes the ProcessData that Data() builds over them, and hands it to the mixer of a Rig, which
 * passes it on to the engine. The lists refuse additions through the VST3 interfaces, so only the
 * test changes them. ProcessData holds bare pointers into the block, so the block has to outlive
 * the call and its lists must stay unchanged while it runs. What the engine received is read from
 * the journal, what came back from the fake processor.
 */
#pragma once
// A host's side of the block exchange for tests: parameter queues, event lists and audio
// buffers made before processing (nothing here allocates while a block runs), and a rig of
// the engine host, the data manager and the mixer around the test engine.

#include "EngineHostSupport.h"

#include "VelmaraProcessor/PlugInsMixer.h"
#include "vst3/HostKit.h"

#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <utility>

namespace enginetest
{
// Interfaces of objects owned by the test; reference counting does nothing.
template <class I>
using Unshared = Velmara::Vst3Host::EmbeddedObject<I>;

class HostQueue : public Unshared<Steinberg::Vst::IParamValueQueue>
{
public:
    // Points are handed out in the order given, neither sorted nor checked, so a test can build
    // any sequence it needs.
    HostQueue(Steinberg::Vst::ParamID id, std::vector<std::pair<Steinberg::int32, double>> points)
        : mId(id), mPoints(std::move(points))
    {
    }
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(mPoints.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override
    {
        // A point chosen by mFailAt fails although getPointCount() still counts it, which gives
        // the caller a read error inside the valid range.
        if (index < 0 || index >= getPointCount() || (mFailAt >= 0 && index == mFailAt))
            return Steinberg::kResultFalse;
        offset = mPoints[index].first;
        value = mPoints[index].second;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::Vst::ParamID mId;
    std::vector<std::pair<Steinberg::int32, double>> mPoints;
    // Index of the one point that getPoint() refuses; any negative value turns this off.
    Steinberg::int32 mFailAt = -1;
};

class HostChanges : public Unshared<Steinberg::Vst::IParameterChanges>
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(mQueues.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        // The pointer leads into the vector, so a later Add() may reallocate and leave it
        // dangling. Add all the queues before the block is processed.
        return index >= 0 && index < getParameterCount() ? &mQueues[index] : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID&,
                                                                  Steinberg::int32&) override
    {
        return nullptr;
    }
    void Add(Steinberg::Vst::ParamID id, std::vector<std::pair<Steinberg::int32, double>> points)
    {
        mQueues.emplace_back(id, std::move(points));
    }
    std::vector<HostQueue> mQueues;
};

class HostEvents : public Unshared<Steinberg::Vst::IEventList>
{
public:
    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(mEvents.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return Steinberg::kResultFalse;
        e = mEvents[index];
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event&) override { return Steinberg::kResultFalse; }

    // Builds a note event without checking its values, so pitch 128 or channel 16 can be made on
    // purpose. Only the union member that matches the type is filled.
    static Steinberg::Vst::Event Note(bool on, Steinberg::int32 offset, Steinberg::int16 pitch, float velocity,
                                      Steinberg::int16 channel = 0)
    {
        Steinberg::Vst::Event e{};
        e.sampleOffset = offset;
        e.type = on ? Steinberg::Vst::Event::kNoteOnEvent : Steinberg::Vst::Event::kNoteOffEvent;
        if (on)
        {
            e.noteOn.channel = channel;
            e.noteOn.pitch = pitch;
            e.noteOn.velocity = velocity;
        }
        else
        {
            e.noteOff.channel = channel;
            e.noteOff.pitch = pitch;
            e.noteOff.velocity = velocity;
        }
        return e;
    }
    std::vector<Steinberg::Vst::Event> mEvents;
};

// One block's buffers: one output bus of `channels` channels of up to `maxSamples`.
class HostBlock
{
public:
    // The bus points at mPointers, and those point into mChannels. Neither vector may be resized
    // afterwards, and a copied block would still point at the buffers of the first.
    explicit HostBlock(Steinberg::int32 maxSamples = 1024, Steinberg::int32 channels = 2)
        : mChannels(channels, std::vector<float>(static_cast<size_t>(maxSamples), 0.0f))
    {
        for (auto& channel : mChannels)
            mPointers.push_back(channel.data());
        mBus.numChannels = channels;
        mBus.silenceFlags = 0;
        // Taken after the loop, because push_back may move the pointer array.
        mBus.channelBuffers32 = mPointers.data();
        mContext.sampleRate = 48000.0;
        mContext.tempo = 90.0;
    }

    // Samples must not exceed the maxSamples of the constructor, since the buffers do not grow.
    // The lists can be left out, in which case the block carries null pointers for them.
    Steinberg::Vst::ProcessData& Data(Steinberg::int32 samples, bool withChanges = true, bool withEvents = true)
    {
        // Starts afresh for each block, but mBus and the audio keep what the last block left in
        // them.
        mData = Steinberg::Vst::ProcessData();
        mData.numSamples = samples;
        mData.symbolicSampleSize = Steinberg::Vst::kSample32;
        mData.numOutputs = 1;
        mData.outputs = &mBus;
        mData.inputParameterChanges = withChanges ? &mChanges : nullptr;
        mData.inputEvents = withEvents ? &mEvents : nullptr;
        mData.processContext = &mContext;
        return mData;
    }
    void Fill(float value)
    {
        for (auto& channel : mChannels)
            std::fill(channel.begin(), channel.end(), value);
    }

    std::vector<std::vector<float>> mChannels;
    std::vector<float*> mPointers;
    Steinberg::Vst::AudioBusBuffers mBus{};
    Steinberg::Vst::ProcessContext mContext{};
    HostChanges mChanges;
    HostEvents mEvents;
    Steinberg::Vst::ProcessData mData{};
};

// The engine host, the data manager and the mixer around one test-engine variant, wired
// as the processor wires them; the data manager goes first at the end.
struct Rig
{
    explicit Rig(std::string const& variant = "testengine", float sampleRate = 48000.0f)
        : mContent(variant), mJournal(variant)
    {
        mManager.SetLibraryFolders({EngineFolder()});
        mManager.Init(&mProcessor);
        // The result is stored, not asserted, so a rig can also be built around an engine that
        // fails to start.
        mLoaded = mManager.LoadPlugIns();
        mData.reset(new ProcessDataManager());
        mData->SetUp(&mProcessor);
        mMixer.SetManagers(&mManager, mData.get());
        mMixer.SetSampleRate(sampleRate);
        // Drops what loading wrote, so that a test counts only the calls it causes itself.
        if (mJournal.mReader)
            mJournal.mReader->Clear();
    }
    // Ends the data manager while the processor, the plug-in manager and the mixer still exist.
    ~Rig() { mData.reset(); }

    // Sends a command to the engine (through the "Command" data parameter).
    bool Command(std::string const& text)
    {
        // This only queues the text. The engine gets it with the next block, so a Process() call
        // has to follow before any effect can be seen.
        return mData->PushParamDataFromProcessorNotify(kCommand, text.data(), text.size(), mManager);
    }

    // Declared first, so the content is made before the journal and the managers and dropped after
    // them.
    struct Content
    {
        explicit Content(std::string const& variant) { MakeContent(variant); }
        ~Content() { DropContent(); }
    } mContent;
    Journal mJournal;
    FakeProcessor mProcessor;
    PlugInsManager mManager;
    PlugInsMixer mMixer;
    std::unique_ptr<ProcessDataManager> mData;
    bool mLoaded = false;
};
}  // namespace enginetest
