/*
 * Checks the order of states an AudioEffect accepts, from initialize through setActive and
 * setProcessing to terminate, and what its buses, setup and interfaces answer on the way. The
 * tests drive a small derived effect whose initialize declares one stereo input, one stereo output
 * and one event input. Each test makes its own effect, so no state passes between them.
 */
#include "vst3/AudioEffect.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Counts the work a derived processor does in each transition.
class Effect : public AudioEffect
{
public:
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        const tresult result = AudioEffect::initialize(context);
        if (result != kResultOk)
            return result;
        // Counted only after the base class has accepted, so a refused second initialize neither
        // raises the count nor adds the buses again.
        ++initialized;
        addAudioInput(STR16("In"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Out"), SpeakerArr::kStereo);
        addEventInput(STR16("Events"), 0);
        return kResultOk;
    }
    int initialized = 0;
};

IPtr<Effect> MakeEffect()
{
    return owned(new Effect);
}
}  // namespace

TEST(AudioEffect, RefusesTransitionsOutOfOrder)
{
    auto effect = MakeEffect();
    EXPECT_EQ(effect->setActive(true), kResultFalse) << "activate before initialize";
    EXPECT_EQ(effect->terminate(), kResultFalse) << "terminate before initialize";
    ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    EXPECT_EQ(effect->initialize(nullptr), kResultFalse);
    EXPECT_EQ(effect->initialized, 1);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 1);

    EXPECT_EQ(effect->setActive(false), kResultFalse);
    // The call is answered with kResultOk although the effect is inactive, so the answer alone
    // tells nothing; isProcessing shows that the request was not taken up.
    EXPECT_EQ(effect->setProcessing(true), kResultOk);
    EXPECT_FALSE(effect->isProcessing()) << "processing needs an active effect";
    EXPECT_EQ(effect->setActive(true), kResultOk);
    EXPECT_EQ(effect->setProcessing(true), kResultOk);
    EXPECT_TRUE(effect->isProcessing());
    // Deactivating also ends processing, without a setProcessing(false) before it.
    EXPECT_EQ(effect->setActive(false), kResultOk);
    EXPECT_FALSE(effect->isProcessing());

    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(effect->terminate(), kResultFalse);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 0) << "terminate removes the buses";
    // After terminate a new initialize is accepted, and the count goes from 1 to 2 because the
    // derived part runs again.
    EXPECT_EQ(effect->initialize(nullptr), kResultOk);
    EXPECT_EQ(effect->initialized, 2);
}

TEST(AudioEffect, TerminateWhileActiveLeavesItInactive)
{
    auto effect = MakeEffect();
    ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    ASSERT_EQ(effect->setActive(true), kResultOk);
    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_FALSE(effect->isActive());
    EXPECT_FALSE(effect->isInitialized());
}

TEST(AudioEffect, BusArrangementsFollowTheDeclaredBuses)
{
    auto effect = MakeEffect();
    ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    SpeakerArrangement mono = SpeakerArr::kMono;
    SpeakerArrangement two[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    EXPECT_EQ(effect->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
    ASSERT_EQ(effect->getBusArrangement(kInput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
    // Two arrangements are offered for the one declared output, so the call is refused; index 1 in
    // the next check names no bus either.
    EXPECT_EQ(effect->setBusArrangements(nullptr, 0, two, 2), kResultFalse) << "more outputs than buses";
    EXPECT_EQ(effect->getBusArrangement(kOutput, 1, arrangement), kInvalidArgument);

    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 1) << "bus info follows the arrangement";
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 0);
    EXPECT_EQ(info.flags & BusInfo::kDefaultActive, static_cast<uint32>(BusInfo::kDefaultActive));
    EXPECT_EQ(effect->getEventInput(1), nullptr);
}

TEST(AudioEffect, SetupKeepsOnlyWhatItCanProcess)
{
    auto effect = MakeEffect();
    ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    EXPECT_EQ(effect->setupProcessing(setup), kResultOk);
    EXPECT_EQ(effect->getProcessSetup().sampleRate, 48000.0);
    // The refused 64-bit setup must not overwrite the stored one: the block size stays 256, not
    // 128.
    ProcessSetup doubles{kRealtime, kSample64, 128, 96000.0};
    EXPECT_EQ(effect->setupProcessing(doubles), kResultFalse);
    EXPECT_EQ(effect->getProcessSetup().maxSamplesPerBlock, 256);
}

TEST(AudioEffect, AnswersTheAudioProcessorInterface)
{
    auto effect = MakeEffect();
    void* obj = nullptr;
    ASSERT_EQ(effect->queryInterface(IAudioProcessor::iid, &obj), kResultOk);
    // The effect derives from more than one interface, so the returned address must be that of its
    // IAudioProcessor part, not just of the object.
    EXPECT_EQ(obj, static_cast<IAudioProcessor*>(effect.get()));
    static_cast<IAudioProcessor*>(obj)->release();
    ASSERT_EQ(effect->queryInterface(IComponent::iid, &obj), kResultOk);
    static_cast<IComponent*>(obj)->release();
}
