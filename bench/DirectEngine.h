/*
 * Drives an audio engine block by block with no host around it. The constructor looks up the
 * factory entry in the library handle that the journal holds, then creates and initialises one
 * engine. The caller fills the parameter and MIDI vectors, and Block() passes pointers to them and
 * to the two channel buffers to Process. Block() does not clear those vectors, so the same events
 * are sent again until the caller changes them.
 */
#pragma once
// The test engine called on its own, without the processor around it: made through the
// factory of the library its journal opened, fed blocks of `mParams` and `mMidi` into two
// output channels at 48000 Hz.

#include "../wrapperlib/tests/EngineHostSupport.h"

#include <cstring>
#include <vector>

struct DirectEngine
{
    DirectEngine(int frames, float tempo)
        : mJournal("testengine"), mLeft(frames), mRight(frames), mFrames(frames), mTempo(tempo)
    {
        auto entry = reinterpret_cast<Velmara::Processor::GetProcessorFactoryFunction>(
            dlsym(mJournal.mHandle, Velmara::Processor::kProcessorFactoryEntry));
        mFactory = entry();
        mEngine = mFactory->CreateProcessor();
        mEngine->Init(nullptr);
    }
    ~DirectEngine()
    {
        delete mFactory;
        delete mEngine;
    }
    DirectEngine(DirectEngine const&) = delete;
    DirectEngine& operator=(DirectEngine const&) = delete;

    void Block()
    {
        float* outputs[2] = {mLeft.data(), mRight.data()};
        Velmara::Processor::ProcessData data;
        // Fields not set below reach the engine as zero or null.
        std::memset(&data, 0, sizeof(data));
        data.mSampleRate = 48000.0f;
        data.mTempo = mTempo;
        data.mOutputs = outputs;
        data.mNbOutputs = 2;
        data.mNbSamples = mFrames;
        data.mNbMidiIn = static_cast<uint32_t>(mMidi.size());
        data.mMidiIn = mMidi.data();
        data.mNbParamChangesIn = static_cast<uint32_t>(mParams.size());
        data.mParamChangesIn = mParams.data();
        data.mMessagesOut = mMessagesOut;
        mEngine->Process(data);
    }

    // Declared first, so it exists before the constructor body reads its handle and is destroyed
    // after the engine and factory are deleted.
    enginetest::Journal mJournal;
    Velmara::Processor::IProcessorFactory* mFactory = nullptr;
    Velmara::Processor::IProcessor* mEngine = nullptr;
    std::vector<float> mLeft;
    std::vector<float> mRight;
    std::vector<Velmara::Processor::ParameterPacket> mParams;
    std::vector<Velmara::Processor::MIDIPacket> mMidi;
    Velmara::Processor::MessagePacket mMessagesOut[256];
    int mFrames;
    float mTempo;
};
