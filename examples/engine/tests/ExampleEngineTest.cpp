// The example engine through its library entry, as the plug-in drives it: notes at their
// pitch and velocity, the wave, gain and mute parameters, attack and release.
#include "Pitch.h"
#include "VelmaraProcessor/IProcessor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Velmara::Processor;

namespace
{
constexpr float kRate = 48000.0f;
// Render advances in steps of this size, so event positions and output lengths are split on
// multiples of 256.
constexpr int32_t kBlock = 256;
enum : uint32_t { kGain = 0, kWave = 1, kMute = 2 };

// Owns the loaded library together with the factory and processor made from it. A failed load
// leaves the processor null, so tests ask Ready() before they use it.
class Engine
{
public:
    Engine()
    {
        mLibrary = dlopen(TAVRIN_EXAMPLE_ENGINE, RTLD_NOW | RTLD_LOCAL);
        // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a
        // constructor does not allow.
        EXPECT_NE(mLibrary, nullptr) << dlerror();
        if (!mLibrary)
            return;
        auto entry = reinterpret_cast<GetProcessorFactoryFunction>(dlsym(mLibrary, kProcessorFactoryEntry));
        EXPECT_NE(entry, nullptr);
        // A null result passes down the chain: no entry gives no factory, and no factory gives no
        // processor.
        mFactory.reset(entry ? entry() : nullptr);
        mProcessor.reset(mFactory ? mFactory->CreateProcessor() : nullptr);
        EXPECT_NE(mProcessor, nullptr);
        if (!mProcessor)
            return;
        EXPECT_TRUE(mProcessor->Init(nullptr));
        EXPECT_TRUE(mProcessor->SetUpProcessing(SetUp{kRate}));
    }
    ~Engine()
    {
        if (mProcessor)
            mProcessor->Terminate();
        // The processor and factory run code from the library, so both must go before dlclose.
        // Left to the members' own destruction, they would be released after it.
        mProcessor.reset();
        mFactory.reset();
        if (mLibrary)
            dlclose(mLibrary);
    }
    bool Ready() const { return mProcessor != nullptr; }
    void Set(uint32_t index, float value) { EXPECT_TRUE(mProcessor->SetParameter(index, value)); }

    // Renders `samples` samples (in whole blocks, the rest dropped) with the MIDI events at their absolute positions.
    std::vector<float> Render(size_t samples, std::vector<std::pair<size_t, MIDIPacket>> events = {})
    {
        std::vector<float> out;
        std::vector<float> left(kBlock), right(kBlock);
        // Rounds up to whole blocks: 4800 samples take 19 blocks, 4864 samples, and the last 64
        // are cut from the result. The engine has still played them, so a following Render
        // continues after the cut.
        for (size_t start = 0; start < samples; start += kBlock)
        {
            std::vector<MIDIPacket> midi;
            for (auto const& [at, packet] : events)
                if (at >= start && at < start + kBlock)
                {
                    midi.push_back(packet);
                    // Positions become relative to the block: an event at 4800 falls in the block
                    // starting at 4608, with offset 192. Only the copy is changed.
                    midi.back().mSampleOffset = static_cast<int32_t>(at - start);
                }
            float* outputs[2] = {left.data(), right.data()};
            ProcessData data{};
            data.mSampleRate = kRate;
            data.mTempo = 120.0f;
            data.mOutputs = outputs;
            data.mNbOutputs = 2;
            data.mNbSamples = kBlock;
            data.mNbMidiIn = static_cast<uint32_t>(midi.size());
            data.mMidiIn = midi.empty() ? nullptr : midi.data();
            EXPECT_TRUE(mProcessor->Process(data));
            for (int32_t i = 0; i < kBlock; ++i)
            {
                // The channels must match exactly, which lets the result keep just the left one.
                EXPECT_EQ(left[i], right[i]);
                out.push_back(left[i]);
            }
        }
        out.resize(samples);
        return out;
    }

private:
    void* mLibrary = nullptr;
    std::unique_ptr<IProcessorFactory> mFactory;
    std::unique_ptr<IProcessor> mProcessor;
};

MIDIPacket Note(bool on, uint8_t note, uint8_t velocity = 100)
{
    return MIDIPacket{static_cast<uint8_t>(on ? 0x90 : 0x80), note, velocity, 0, 3};
}

float Peak(std::vector<float> const& samples, size_t from, size_t to)
{
    float peak = 0.0f;
    // A range past the end is clipped, and an empty one gives 0. A NaN sample never raises the
    // peak, because std::max keeps its first argument when the comparison is false.
    for (size_t i = from; i < to && i < samples.size(); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}
}  // namespace

// Every wave plays the note's pitch.
TEST(ExampleEngine, EveryWavePlaysTheNotesPitch)
{
    struct Case
    {
        float wave;  // normalised: item i of 4 is i / 3
        int note;
    };
    for (Case const c : {Case{0.0f, 45}, Case{0.0f, 69}, Case{1.0f / 3, 60}, Case{2.0f / 3, 64}, Case{1.0f, 72},
                         Case{0.0f, 96}})
    {
        SCOPED_TRACE(testing::Message() << "wave " << c.wave << " note " << c.note);
        Engine engine;
        ASSERT_TRUE(engine.Ready());
        engine.Set(kWave, c.wave);
        auto const out = engine.Render(24000, {{0, Note(true, static_cast<uint8_t>(c.note))}});
        // Skips the first 50 ms, so the attack does not disturb the count, and measures the
        // remaining 450 ms.
        double const hz = tavrin::test::ZeroCrossingFrequency(out.data() + 2400, 21600, 1, kRate);
        // Three cents is about 0.76 Hz at 440 Hz.
        EXPECT_NEAR(tavrin::test::Cents(hz, tavrin::test::NoteFrequency(c.note)), 0.0, 3.0) << hz;
    }
}

// Level follows velocity and gain; mute silences without a click; a released note fades out
// within a short release and is then silent.
TEST(ExampleEngine, VelocityGainMuteAndReleaseShapeTheLevel)
{
    auto heldPeak = [](float gain, uint8_t velocity) {
        Engine engine;
        engine.Set(kGain, gain);
        // The peak is taken from 100 to 200 ms, well after the onset.
        auto const out = engine.Render(9600, {{0, Note(true, 69, velocity)}});
        return Peak(out, 4800, 9600);
    };
    float const loud = heldPeak(0.8f, 127);
    EXPECT_GT(loud, 0.1f);
    EXPECT_LE(loud, 1.0f);
    // Dividing by the loud peak cancels the wave's own height, leaving the velocity ratio, about
    // 0.504.
    EXPECT_NEAR(heldPeak(0.8f, 64) / loud, 64.0f / 127.0f, 0.01f);
    EXPECT_NEAR(heldPeak(0.4f, 127) / loud, 0.5f, 0.01f);

    Engine engine;
    ASSERT_TRUE(engine.Ready());
    // Note on at 0, off at 4800: the onset ramps up, the release fades within 50 ms.
    auto const out = engine.Render(9600, {{0, Note(true, 69, 127)}, {4800, Note(false, 69)}});
    EXPECT_LT(std::fabs(out[1]), 0.02f) << "no click at the onset";
    // 240 samples are 5 ms, about two periods of note 69, so the range contains full swings of the
    // wave.
    EXPECT_GT(Peak(out, 4800, 4800 + 240), 0.3f * loud) << "the release is not a cut";
    EXPECT_EQ(Peak(out, 4800 + 2400, 9600), 0.0f) << "silent after the release";

    Engine muted;
    // Exactly 20 blocks, so nothing is cut and after[0] directly follows before.back(). A partial
    // block would leave a gap and make the step between them meaningless.
    auto const before = muted.Render(20 * kBlock, {{0, Note(true, 69, 127)}});
    muted.Set(kMute, 1.0f);
    auto const after = muted.Render(4800);
    EXPECT_GT(Peak(before, 2400, 4800), 0.1f);
    EXPECT_LT(std::fabs(after[0] - before.back()), 0.05f) << "mute ramps down";
    // Exact silence is due 480 samples, 10 ms, after the mute.
    EXPECT_EQ(Peak(after, 480, 4800), 0.0f);
}

// Sixteen voices: a chord keeps all its notes, a seventeenth note still sounds.
TEST(ExampleEngine, PlaysChordsBeyondItsVoiceCount)
{
    Engine engine;
    ASSERT_TRUE(engine.Ready());
    std::vector<std::pair<size_t, MIDIPacket>> events;
    for (uint8_t n = 0; n < 17; ++n)
        events.push_back({0, Note(true, static_cast<uint8_t>(40 + n), 80)});
    auto const out = engine.Render(4800, events);
    // Checked sample by sample because Peak would pass over a NaN.
    for (float const s : out)
        ASSERT_TRUE(std::isfinite(s));
    EXPECT_GT(Peak(out, 2400, 4800), 0.0f);
}
