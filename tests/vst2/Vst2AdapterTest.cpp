// The VST2 adapter over the fixture plug-in's factory, driven through the effect record only,
// as a VST2 host would: description, notes rendered, parameters, MIDI, chunk state.

#include "PluginModule.h"
#include "TestPluginIds.h"
#include "vst2/Vst2Wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Velmara::Vst2;

namespace
{
// Packs the four letters with the first in the top byte: 0x54, 0x61, 0x76, 0x72 give 0x54617672,
// the number the description test expects in uniqueID.
constexpr int32_t kUniqueId = ('T' << 24) | ('a' << 16) | ('v' << 8) | 'r';

struct HostCalls
{
    std::vector<std::pair<int32_t, float>> automated;
};
// The host callback is a plain function with no pointer to the fixture, so it reaches the current
// test's record through this global. It is null outside a test, and automation reported then is
// dropped.
HostCalls* gCalls = nullptr;

// Answers the version question with 2400, notes automation as an index and value pair, and returns
// 0 to every other opcode. The effect argument is ignored, so it does not matter whether the
// record is complete when the callback runs.
intptr_t AudioMaster(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate && gCalls)
        gCalls->automated.emplace_back(index, opt);
    return 0;
}

class Vst2Adapter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        mModule = tavrin::test::host::PluginModule::Load(TAVRIN_TEST_PLUGIN_BUNDLE, error);
        ASSERT_TRUE(mModule) << error;
        mModule->factory()->addRef();  // the effect takes this reference
        Steinberg::TUID cid;
        tavrin::test::fixture::kProcessorUID.toTUID(cid);
        mEffect = CreateEffect(mModule->factory(), cid, kUniqueId, &AudioMaster);
        ASSERT_NE(mEffect, nullptr);
        // Set after CreateEffect, so automation reported during creation would not be recorded.
        gCalls = &mCalls;
    }
    void TearDown() override
    {
        // googletest runs TearDown even when an ASSERT in SetUp failed, so there may be no effect
        // to close. Closing comes before mModule.reset() because the effect works with a factory
        // from that module. mEffect must not be used after effClose.
        if (mEffect)
            EXPECT_EQ(Call(effClose), 1);
        gCalls = nullptr;
        mModule.reset();
    }

    intptr_t Call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0)
    {
        return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
    }

    // The buffer is filled with 'x' so that a text without its terminator cannot pass thanks to
    // zeroed memory. The opcode must write a zero byte, since the returned string ends there.
    std::string Text(int32_t opcode, int32_t index = 0)
    {
        char text[256];
        std::memset(text, 'x', sizeof text);
        Call(opcode, index, 0, text);
        return text;
    }

    // Rate and block size are set before the effect is switched on. The rate travels in the float
    // argument, the block size in value, and 256 matches the buffers of Block().
    void Start()
    {
        Call(effOpen);
        Call(effSetSampleRate, 0, 0, nullptr, 48000.f);
        Call(effSetBlockSize, 0, 256);
        Call(effMainsChanged, 0, 1);
    }

    // Sends a single event, to be rendered by the next Block(). The event and its list are locals,
    // so the effect has to take what it needs before the dispatcher returns.
    void Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t delta = 0)
    {
        VstMidiEvent midi{};
        midi.type = kVstMidiType;
        midi.byteSize = sizeof midi;
        midi.deltaFrames = delta;
        midi.midiData[0] = static_cast<char>(status);
        midi.midiData[1] = static_cast<char>(data1);
        midi.midiData[2] = static_cast<char>(data2);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&midi);
        EXPECT_EQ(Call(effProcessEvents, 0, 0, &events), 1);
    }

    // Peak of one block of 256 samples (both channels).
    float Block()
    {
        // The value 9 exposes output that is not overwritten: one sample left alone lifts the peak
        // to 9, and a result of 0 proves that both channels were written in full.
        std::vector<float> left(256, 9.f), right(256, 9.f);
        float* outputs[2] = {left.data(), right.data()};
        // The input pointer may be null because the effect reports zero inputs.
        mEffect->processReplacing(mEffect, nullptr, outputs, 256);
        float peak = 0;
        for (size_t i = 0; i < 256; ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        return peak;
    }

    std::unique_ptr<tavrin::test::host::PluginModule> mModule;
    AEffect* mEffect = nullptr;
    HostCalls mCalls;
};

TEST_F(Vst2Adapter, EffectRecordDescribesTheProcessorClass)
{
    EXPECT_EQ(mEffect->magic, kEffectMagic);
    EXPECT_EQ(mEffect->uniqueID, 0x54617672);
    EXPECT_EQ(mEffect->numInputs, 0);
    EXPECT_EQ(mEffect->numOutputs, 2);
    EXPECT_EQ(mEffect->numParams, 1);
    EXPECT_TRUE(mEffect->flags & effFlagsIsSynth);
    EXPECT_TRUE(mEffect->flags & effFlagsCanReplacing);
    EXPECT_TRUE(mEffect->flags & effFlagsProgramChunks);
    EXPECT_EQ(mEffect->version, 100);  // "1.0.0"
    EXPECT_EQ(Call(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(Text(effGetEffectName), std::string(tavrin::test::fixture::kPluginName));
    EXPECT_EQ(Text(effGetVendorString), std::string(tavrin::test::fixture::kVendor));
    EXPECT_EQ(Text(effGetParamName, 0), "Level");
    // In VST2, 1 means yes and -1 a definite no, while 0 would mean "don't know".
    EXPECT_EQ(Call(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 1);
    EXPECT_EQ(Call(effCanDo, 0, 0, const_cast<char*>("sendVstMidiEvent")), -1);
    EXPECT_EQ(Call(effGetVstVersion), 2400);
}

TEST_F(Vst2Adapter, NotesAndParametersReachTheProcessor)
{
    Start();
    EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, 0), 0.5f);
    EXPECT_EQ(Block(), 0.f) << "silence and not the host's garbage before any note";
    // Note-on for key 69, 440 Hz. At 48000 Hz a block of 256 samples holds about 2.3 periods,
    // enough to reach the full peak. The peak equals the level, so velocity 100 does not scale it.
    Midi(0x90, 69, 100);
    EXPECT_NEAR(Block(), 0.5f, 0.01f);
    mEffect->setParameter(mEffect, 0, 0.25f);
    EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, 0), 0.25f);
    EXPECT_NEAR(Block(), 0.25f, 0.01f);
    // The controller hears of the change on the next call outside processing.
    EXPECT_EQ(Text(effGetParamDisplay, 0).substr(0, 4), "0.25");
    // The note-off must silence the very next block completely, so no release tail is allowed.
    Midi(0x80, 69, 0);
    EXPECT_EQ(Block(), 0.f);
    Call(effMainsChanged, 0, 0);
}

TEST_F(Vst2Adapter, ChunkStateRoundTrips)
{
    Start();
    mEffect->setParameter(mEffect, 0, 0.25f);
    // Gives the processor a block in which to take the new level before its state is read.
    Block();
    void* data = nullptr;
    const intptr_t size = Call(effGetChunk, 0, 0, &data);
    ASSERT_GT(size, 12);
    // The effect hands out a pointer to its own memory, so the bytes are copied before later calls
    // can change them.
    const std::vector<char> saved(static_cast<char*>(data), static_cast<char*>(data) + size);

    // Moves away from 0.25, so the check after effSetChunk cannot pass on a value that was never
    // restored.
    mEffect->setParameter(mEffect, 0, 0.9f);
    Block();
    EXPECT_EQ(Call(effSetChunk, 0, static_cast<intptr_t>(saved.size()), const_cast<char*>(saved.data())), 1);
    // Read before another block runs: the restored value must be visible to the host at once. The
    // note that follows shows that the processor has it too.
    EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, 0), 0.25f);
    Midi(0x90, 60, 100);
    EXPECT_NEAR(Block(), 0.25f, 0.01f);

    // Broken chunks change nothing.
    std::vector<char> wrongMagic = saved;
    // One flipped bit in the first byte makes one broken chunk, and dropping the last byte makes
    // the other. Both must be refused with 0 and leave the level at 0.25.
    wrongMagic[0] ^= 1;
    std::vector<char> cut(saved.begin(), saved.end() - 1);
    for (auto* broken : {&wrongMagic, &cut})
        EXPECT_EQ(Call(effSetChunk, 0, static_cast<intptr_t>(broken->size()), broken->data()), 0);
    EXPECT_EQ(Call(effSetChunk, 0, 4, nullptr), 0);
    EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, 0), 0.25f);
}

TEST_F(Vst2Adapter, AHostWithoutCallbackGetsNoEffect)
{
    // CreateEffect takes over a factory reference, so each call gets one of its own, even where no
    // effect is expected.
    mModule->factory()->addRef();
    Steinberg::TUID cid;
    tavrin::test::fixture::kProcessorUID.toTUID(cid);
    EXPECT_EQ(CreateEffect(mModule->factory(), cid, kUniqueId, nullptr), nullptr);
    Steinberg::TUID unknown = {};
    mModule->factory()->addRef();
    // This call does pass a callback, so the refusal comes from the class id.
    EXPECT_EQ(CreateEffect(mModule->factory(), unknown, kUniqueId, &AudioMaster), nullptr);
}
}  // namespace
