// Tavrin through its VST2 entry, as a VST2 host drives it: the engine's signal for a note and
// the chunk state carrying the processor's and the controller's archives.

#include "PluginBundles.h"

#include "TestEngineJournal.h"
#include "vst2/Vst2Abi.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

using namespace Velmara::Vst2;

namespace tavrin::test
{
#ifdef TAVRIN_PRODUCT_BUNDLE
namespace
{
// Answers as a VST 2.4 host would when asked for its version; every other opcode gets 0.
intptr_t AudioMaster(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

class TavrinVst2 : public ::testing::Test
{
protected:
    // The bundle with the test engine, whose signal is known.
    void SetUp() override { Open(CopyProductBundleInto(mBundleDir.path()).string()); }
    void Open(const std::string& bundle)
    {
        // SetUp has already opened a bundle when a test calls this itself, so the earlier effect
        // is closed and its module released first. On the first call both are null and nothing
        // happens.
        TearDown();
        std::string error;
        mModule = host::PluginModule::Load(bundle, error);
        ASSERT_TRUE(mModule) << error;
        using Main = AEffect* (*)(AudioMasterCallback);
        auto vstMain = reinterpret_cast<Main>(dlsym(mModule->handle(), "VSTPluginMain"));
        ASSERT_NE(vstMain, nullptr);
        mEffect = vstMain(&AudioMaster);
        ASSERT_NE(mEffect, nullptr);
        // The effect is opened first, then told its rate and block size while still suspended;
        // effMainsChanged with value 1 starts processing last. The 256 matches the output vectors
        // and the count Block passes.
        Call(effOpen);
        Call(effSetSampleRate, 0, 0, nullptr, 48000.f);
        Call(effSetBlockSize, 0, 256);
        Call(effMainsChanged, 0, 1);
    }
    void TearDown() override
    {
        if (mEffect)
        {
            Call(effMainsChanged, 0, 0);
            Call(effClose);
            mEffect = nullptr;
        }
        // The module goes last: the dispatcher called for effClose is code inside it.
        mModule.reset();
    }
    intptr_t Call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0)
    {
        return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
    }
    // Hands over one note-on for the next Block to play. Both structs are locals, so they are
    // valid only during the dispatcher call; fields not set here stay zero.
    void NoteOn(uint8_t pitch, uint8_t velocity)
    {
        VstMidiEvent midi{};
        midi.type = kVstMidiType;
        midi.byteSize = sizeof midi;
        midi.midiData[0] = char(0x90);
        midi.midiData[1] = char(pitch);
        midi.midiData[2] = char(velocity);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&midi);
        Call(effProcessEvents, 0, 0, &events);
    }
    void Block()
    {
        float* outputs[2] = {mLeft.data(), mRight.data()};
        mEffect->processReplacing(mEffect, nullptr, outputs, 256);
    }
    int32_t IndexOf(const std::string& name)
    {
        for (int32_t i = 0; i < mEffect->numParams; ++i)
        {
            char text[16] = {};
            Call(effGetParamName, i, 0, text);
            // Compares at most the first seven characters of name with the whole reported text:
            // "Gain" needs exactly "Gain", while a longer name matches a text cut to its first
            // seven. The first match wins.
            if (name.compare(0, 7, text) == 0)
                return i;
        }
        return -1;
    }
    // Parameter `index` at 0.3 is saved in a chunk, moved to 0.9, and the chunk brings it back.
    void ExpectChunkRestores(int32_t index)
    {
        mEffect->setParameter(mEffect, index, 0.3f);
        // The processor gets the new value with a block, so one must run before the chunk is
        // taken.
        Block();
        void* data = nullptr;
        const intptr_t size = Call(effGetChunk, 0, 0, &data);
        ASSERT_GT(size, 12);
        // The chunk's memory belongs to the effect, so the bytes are copied before further calls
        // can change them.
        const std::vector<char> saved(static_cast<char*>(data), static_cast<char*>(data) + size);
        mEffect->setParameter(mEffect, index, 0.9f);
        Block();
        ASSERT_EQ(Call(effSetChunk, 0, static_cast<intptr_t>(saved.size()), const_cast<char*>(saved.data())), 1);
        EXPECT_NEAR(mEffect->getParameter(mEffect, index), 0.3f, 1e-6f);
    }

    TempDir mBundleDir;  // outlives the module loaded from it
    std::unique_ptr<host::PluginModule> mModule;
    // Created by VSTPluginMain and released through effClose, never deleted here.
    AEffect* mEffect = nullptr;
    std::vector<float> mLeft = std::vector<float>(256);
    std::vector<float> mRight = std::vector<float>(256);
};

TEST_F(TavrinVst2, NotePlaysTheEngineSignal)
{
    EXPECT_EQ(mEffect->numParams, 4 + 2048);
    EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, IndexOf("Gain")), 0.8f);
    NoteOn(60, 127);
    Block();
    const float expected = TestEngine::VoiceSample(60, 127, 0.8f, 0, 0);
    EXPECT_NEAR(mLeft[128], expected, 1e-4f);
    EXPECT_NEAR(mRight[128], -expected, 1e-4f);

    // A host parameter change reaches the engine on the next block.
    mEffect->setParameter(mEffect, IndexOf("Gain"), 0.4f);
    // No note-off was sent, so the same held note now sounds at gain 0.4.
    Block();
    EXPECT_NEAR(mLeft[128], TestEngine::VoiceSample(60, 127, 0.4f, 0, 0), 1e-4f);
}

TEST_F(TavrinVst2, ChunkRestoresTheParameters)
{
    const int32_t gain = IndexOf("Gain");
    ASSERT_GE(gain, 0);
    ExpectChunkRestores(gain);
    // A failed ASSERT in the helper leaves only the helper, so the test has to stop itself.
    if (HasFatalFailure())
        return;
    // The helper read the value back through getParameter; a note shows that the engine plays at
    // the restored 0.3 too.
    NoteOn(64, 127);
    Block();
    EXPECT_NEAR(mLeft[128], TestEngine::VoiceSample(64, 127, 0.3f, 0, 0), 1e-4f);
}

TEST_F(TavrinVst2, MissingEngineLoadsRendersSilenceAndKeepsTheChunk)
{
    TempDir dir;
    Open(CopyProductBundle(dir, "libname=\"testengine\"", "libname=\"noengine\"").string());
    ASSERT_NE(mEffect, nullptr) << "the effect exists although initialize failed";
    EXPECT_EQ(mEffect->numParams, 4 + 2048);
    NoteOn(60, 127);
    Block();
    // The test engine's level is positive on the left and negated on the right, so the left
    // maximum and the right minimum would reveal it.
    EXPECT_EQ(*std::max_element(mLeft.begin(), mLeft.end()), 0.f);
    EXPECT_EQ(*std::min_element(mRight.begin(), mRight.end()), 0.f);

    ExpectChunkRestores(IndexOf("Gain"));
}
}  // namespace
#endif
}  // namespace tavrin::test
