// The example engine of the Tavrin bundle, standing in for a maker's engine: a small
// polyphonic synthesiser. Every held note plays a voice at the note's pitch with the note's
// velocity, shaped by "gain" and "wave" (sine, square, saw, triangle), with a short attack and
// release; "mute" silences the output. Only the factory entry is exported.

#include "VelmaraProcessor/IProcessor.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

// C linkage keeps the symbol name unmangled, so a host can look it up by its plain name.
#define EXAMPLEENGINE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Velmara::Processor;

namespace
{
// The values index both kParams and mValues, so the order here and in kParams must stay the same.
enum ParamIndex : uint32_t
{
    kGain = 0,
    kWave = 1,  // 4 discrete values: sine, square, saw, triangle
    kMute = 2,  // >= 0.5 mutes
    kSpare = 3,
    kCommand = 4,  // data; the example takes no commands
    kParamCount = 5
};

struct ParamSpec
{
    char const* mName;
    ParamInfo::Type mType;
    uint32_t mValuesNb;
    float mDefault;
};

constexpr ParamSpec kParams[kParamCount] = {
    {"gain", ParamInfo::kFloat, 0, 0.8f}, {"wave", ParamInfo::kFloat, 4, 0.0f}, {"mute", ParamInfo::kFloat, 0, 0.0f},
    {"spare", ParamInfo::kFloat, 0, 0.0f}, {"command", ParamInfo::kData, 0, 0.0f}};

constexpr int kMaxVoices = 16;
constexpr float kVoiceLevel = 0.3f;    // one voice at full velocity and gain
constexpr float kAttackSeconds = 0.005f;
constexpr float kReleaseSeconds = 0.03f;
constexpr float kSmoothSeconds = 0.005f;  // gain and mute changes
constexpr double kTwoPi = 6.283185307179586;

// Equal temperament around note 69 at 440 Hz: note 81 gives 880 Hz and note 60 about 261.6 Hz.
double NoteFrequency(uint8_t note)
{
    return 440.0 * std::pow(2.0, (static_cast<int>(note) - 69) / 12.0);
}

// The step correction of a band-limited edge at phase 0 (t and dt in cycles).
float PolyBlep(double t, double dt)
{
    // Just after the edge the result is -(1 - t)^2 with t scaled by dt, rising from -1 at the edge
    // to 0 one sample later.
    if (t < dt)
    {
        t /= dt;
        return static_cast<float>(t + t - t * t - 1.0);
    }
    // Just before the edge the result is (1 + t)^2 with t scaled to -1..0, rising from 0 towards
    // 1.
    if (t > 1.0 - dt)
    {
        t = (t - 1.0) / dt;
        return static_cast<float>(t * t + t + t + 1.0);
    }
    return 0.0f;
}

// Expects phase in 0..1; dt, the phase step per sample, is used only by the shapes that jump.
float WaveSample(uint32_t wave, double phase, double dt)
{
    switch (wave)
    {
    case 1:
    {
        // Shifts the phase by half a cycle, so the falling edge at 0.5 lands on 0, where PolyBlep
        // expects an edge. It is subtracted because that edge goes down, while the rising one at 0
        // is added.
        double const half = phase + 0.5 >= 1.0 ? phase - 0.5 : phase + 0.5;
        return (phase < 0.5 ? 1.0f : -1.0f) + PolyBlep(phase, dt) - PolyBlep(half, dt);
    }
    // The saw drops from 1 to -1 at the wrap, so the correction is subtracted: at phase 0 it gives
    // -1 + 1 = 0, the middle of the jump.
    case 2:
        return static_cast<float>(2.0 * phase - 1.0) - PolyBlep(phase, dt);
    // Runs from 1 at phase 0 to -1 at 0.5 and back without a jump, so it needs no edge correction.
    case 3:
        return static_cast<float>(4.0 * std::fabs(phase - 0.5) - 1.0);
    default:
        return static_cast<float>(std::sin(kTwoPi * phase));
    }
}

// One sounding note. Its stage goes from kOff through kAttack, kHeld and kRelease back to kOff,
// and a release may also cut the attack short.
struct Voice
{
    enum class Stage { kOff, kAttack, kHeld, kRelease } mStage = Stage::kOff;
    uint8_t mNote = 0;
    float mLevel = 0.0f;  // velocity / 127
    float mEnvelope = 0.0f;
    double mPhase = 0.0;  // cycles, 0..1
    double mStep = 0.0;   // cycles per sample
};

// Parameter values are atomics, so they can be set while Process reads them. The voices and the
// smoothed gains are plain fields, changed only from within Process.
class Engine final : public IProcessor
{
public:
    Engine()
    {
        std::memset(&mInfo, 0, sizeof(mInfo));
        mInfo.mParameterNumber = kParamCount;
        for (uint32_t i = 0; i < kParamCount; ++i)
            mValues[i].store(kParams[i].mDefault);
    }

    ProcessorInfo const* GetInfo() const override { return &mInfo; }

    bool Init(IProcessorHandler* handler) override
    {
        mHandler = handler;
        mInitialised = true;
        return true;
    }

    bool Terminate() override
    {
        mInitialised = false;
        return true;
    }

    bool SetUpProcessing(SetUp const& setup) override
    {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // rates.
        if (!(setup.mSampleRate > 0.0f))
            return false;
        mSampleRate = setup.mSampleRate;
        return true;
    }

    bool GetParameterInfo(unsigned index, ParamInfo& info) const override
    {
        if (index >= kParamCount)
            return false;
        std::snprintf(info.mName, sizeof(info.mName), "%s", kParams[index].mName);
        info.mType = kParams[index].mType;
        info.mValuesNb = kParams[index].mValuesNb;
        info.mDefaultValue = kParams[index].mDefault;
        return true;
    }

    // Stores the value as given; Render limits it when it is used. Data parameters such as
    // kCommand are refused.
    bool SetParameter(unsigned index, float value) override
    {
        if (index >= kParamCount || kParams[index].mType != ParamInfo::kFloat)
            return false;
        mValues[index].store(value);
        return true;
    }

    bool GetParameter(unsigned index, float& value) const override
    {
        if (index >= kParamCount || kParams[index].mType != ParamInfo::kFloat)
            return false;
        value = mValues[index].load();
        return true;
    }

    // The example keeps no state of its own beyond its parameters, which the plug-in stores.
    bool SetState(void const*, unsigned long) override { return true; }
    bool GetState(void*& data, unsigned long& size) const override
    {
        data = nullptr;
        size = 0;
        return true;
    }

    bool Process(ProcessData const& constData) override
    {
        // The output counts are written back into the caller's structure, which needs the const
        // removed.
        ProcessData& data = const_cast<ProcessData&>(constData);
        if (data.mSampleRate > 0.0f)
            mSampleRate = data.mSampleRate;
        // Changes apply to the whole block before rendering, whatever their position in it, and
        // the last one for an index wins.
        for (uint32_t i = 0; data.mParamChangesIn && i < data.mNbParamChangesIn; ++i)
        {
            ParameterPacket const& change = data.mParamChangesIn[i];
            if (change.mIndex < kParamCount && kParams[change.mIndex].mType == ParamInfo::kFloat)
                mValues[change.mIndex].store(change.mValue);
        }
        // Before Init or after Terminate the parameter changes are still taken, but the output
        // buffers are left untouched and false is returned.
        if (mInitialised)
            Render(data);
        data.mNbMidiOut = 0;
        data.mNbParamChangesOut = 0;
        data.mNbMessagesOut = 0;
        return mInitialised;
    }

private:
    // Picks a voice in order of preference: one already sounding this note, then the first free
    // one, then the quietest.
    void NoteOn(uint8_t note, uint8_t velocity)
    {
        Voice* target = nullptr;
        for (Voice& voice : mVoices)  // the same note again restarts its voice
            if (voice.mStage != Voice::Stage::kOff && voice.mNote == note)
                target = &voice;
        for (Voice& voice : mVoices)
            if (!target && voice.mStage == Voice::Stage::kOff)
                target = &voice;
        if (!target)  // all busy: the quietest voice gives way
        {
            // Loudness is envelope times level: a voice at 0.5 * 0.8 = 0.4 stays if another is at
            // 1.0 * 0.3 = 0.3.
            target = &mVoices[0];
            for (Voice& voice : mVoices)
                if (voice.mEnvelope * voice.mLevel < target->mEnvelope * target->mLevel)
                    target = &voice;
        }
        // Must be worked out before the stage and note are overwritten. A restarted note keeps its
        // envelope and phase, so the sound continues without a jump.
        bool const retrigger = target->mStage != Voice::Stage::kOff && target->mNote == note;
        target->mStage = Voice::Stage::kAttack;
        target->mNote = note;
        target->mLevel = static_cast<float>(velocity) / 127.0f;
        // Fixed at note-on from the current rate: 440 Hz at 44100 gives about 0.00998 cycles per
        // sample.
        target->mStep = NoteFrequency(note) / mSampleRate;
        if (!retrigger)
        {
            target->mEnvelope = 0.0f;
            target->mPhase = 0.0;
        }
    }

    void NoteOff(uint8_t note)
    {
        // A finished voice keeps its old mNote, so the note alone does not show that it is
        // sounding.
        for (Voice& voice : mVoices)
            if (voice.mNote == note && (voice.mStage == Voice::Stage::kAttack || voice.mStage == Voice::Stage::kHeld))
                voice.mStage = Voice::Stage::kRelease;
    }

    void ApplyMidi(MIDIPacket const& packet)
    {
        // Drops the channel bits, so all channels play the same voices.
        uint8_t const type = packet.mStatus & 0xF0;
        // A note-on with velocity 0 falls through to the next branch and counts as a note-off, as
        // MIDI defines.
        if (type == 0x90 && packet.mData2 > 0)
            NoteOn(packet.mData1 & 0x7F, packet.mData2 & 0x7F);
        else if (type == 0x80 || type == 0x90)
            NoteOff(packet.mData1 & 0x7F);
        else if (type == 0xB0 && (packet.mData1 == 120 || packet.mData1 == 123))  // all sound / notes off
            for (Voice& voice : mVoices)
                if (voice.mStage != Voice::Stage::kOff)
                    voice.mStage = Voice::Stage::kRelease;
    }

    // Events take effect at their sample offset (in the order given).
    void Render(ProcessData const& data)
    {
        float const gainTarget = std::fmin(1.0f, std::fmax(0.0f, mValues[kGain].load()));
        float const muteTarget = mValues[kMute].load() >= 0.5f ? 0.0f : 1.0f;
        // Maps 0..1 to the nearest of four shapes: 0.5 gives 0.5 * 3 + 0.5 = 2, the saw, and 1
        // gives 3.5, cut to 3. Values outside the range go to the first or last shape before the
        // cast.
        float const w = mValues[kWave].load() * 3.0f + 0.5f;
        uint32_t const wave = w < 0.0f ? 0u : (w >= 4.0f ? 3u : static_cast<uint32_t>(w));
        // Envelope change per sample; at 44100 Hz an attack takes about 220 samples and a full
        // release 1323.
        float const attackStep = 1.0f / (kAttackSeconds * mSampleRate);
        float const releaseStep = 1.0f / (kReleaseSeconds * mSampleRate);
        float const smooth = 1.0f / (kSmoothSeconds * mSampleRate);
        float* left = data.mOutputs && data.mNbOutputs > 0 ? data.mOutputs[0] : nullptr;
        float* right = data.mOutputs && data.mNbOutputs > 1 ? data.mOutputs[1] : nullptr;
        uint32_t event = 0;
        for (int32_t s = 0; s < data.mNbSamples; ++s)
        {
            // The cursor only moves forward, so an event with a smaller offset than the one before
            // it waits for that one.
            while (data.mMidiIn && event < data.mNbMidiIn && data.mMidiIn[event].mSampleOffset <= s)
                ApplyMidi(data.mMidiIn[event++]);
            // Moves towards the target by at most smooth per sample, which avoids clicks: at 44100
            // Hz a change from 0.8 to 0.5 takes about 66 samples.
            mGain += std::fmax(-smooth, std::fmin(smooth, gainTarget - mGain));
            mOpen += std::fmax(-smooth, std::fmin(smooth, muteTarget - mOpen));
            float sum = 0.0f;
            for (Voice& voice : mVoices)
            {
                if (voice.mStage == Voice::Stage::kOff)
                    continue;
                // The stage test comes first so that the envelope moves only in its own stage; a
                // held voice passes both branches unchanged.
                if (voice.mStage == Voice::Stage::kAttack && (voice.mEnvelope += attackStep) >= 1.0f)
                {
                    voice.mEnvelope = 1.0f;
                    voice.mStage = Voice::Stage::kHeld;
                }
                else if (voice.mStage == Voice::Stage::kRelease && (voice.mEnvelope -= releaseStep) <= 0.0f)
                {
                    voice.mEnvelope = 0.0f;
                    voice.mStage = Voice::Stage::kOff;
                    continue;
                }
                sum += voice.mLevel * voice.mEnvelope * WaveSample(wave, voice.mPhase, voice.mStep);
                voice.mPhase += voice.mStep;
                // One subtraction is enough while the step is below a full cycle per sample; the
                // highest note, 127, is about 12.5 kHz.
                if (voice.mPhase >= 1.0)
                    voice.mPhase -= 1.0;
            }
            float const out = sum * kVoiceLevel * mGain * mOpen;
            if (left)
                left[s] = out;
            if (right)
                right[s] = out;
        }
        // Events at or past the end of the block are applied now, so a note-off is not lost; this
        // also covers a block of zero samples.
        while (data.mMidiIn && event < data.mNbMidiIn)
            ApplyMidi(data.mMidiIn[event++]);
    }

    ProcessorInfo mInfo;
    IProcessorHandler* mHandler = nullptr;
    bool mInitialised = false;
    // Used until SetUpProcessing or a block brings a positive rate.
    float mSampleRate = 44100.0f;
    std::atomic<float> mValues[kParamCount];
    Voice mVoices[kMaxVoices];
    // Starts at the default gain, so the first block does not fade in from silence.
    float mGain = kParams[kGain].mDefault;
    float mOpen = 1.0f;
};

class Factory final : public IProcessorFactory
{
public:
    Factory()
    {
        std::snprintf(mVersion, sizeof(mVersion), "%s", "1.0.0");
        std::snprintf(mVendor, sizeof(mVendor), "%s", "Velmara");
        std::snprintf(mName, sizeof(mName), "%s", "exampleengine");
    }

    // Each call gives an independent engine; the factory keeps no pointer to it.
    IProcessor* CreateProcessor() override { return new Engine(); }
};
}  // namespace

EXAMPLEENGINE_EXPORT IProcessorFactory* GetProcessorFactory()
{
    return new Factory();
}
