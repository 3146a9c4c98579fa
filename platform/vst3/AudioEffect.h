#pragma once
// Audio-effect base for the processor side of a plug-in (the SDK copy we build on ships the
// component base but not this one). A derived processor declares its buses in initialize(),
// overrides process() and whatever else it needs, and calls the base first in initialize(),
// terminate() and setActive(): the base answers kResultFalse to a transition that is not
// allowed (a second initialize, terminate or setActive(false) without a matching earlier
// call), and the derived class then must do no work either.

#include <public.sdk/source/vst/vstcomponent.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

namespace Steinberg::Vst
{
class AudioEffect : public Component, public IAudioProcessor
{
public:
    AudioEffect();

    // Bus declaration, normally from initialize(). Each returns the new bus (owned by the list).
    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType type = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType type = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType type = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType type = kMain,
                             int32 flags = BusInfo::kDefaultActive);

    // The declared buses by index; null when there is none.
    AudioBus* getAudioInput(int32 index);
    AudioBus* getAudioOutput(int32 index);
    EventBus* getEventInput(int32 index);
    EventBus* getEventOutput(int32 index);

    bool isInitialized() const { return mInitialized; }
    bool isActive() const { return mActive; }
    bool isProcessing() const { return mProcessing; }
    const ProcessSetup& getProcessSetup() const { return processSetup; }

    // IComponent (state transitions are checked here, see the class comment)
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;

    // IAudioProcessor
    // Default: each given arrangement must fit the bus of the same index, which then takes it.
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index,
                                         SpeakerArrangement& arrangement) SMTG_OVERRIDE;
    // Default: 32-bit samples only.
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
    uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE { return 0; }
    // Stores the set-up; refused for a sample size the effect cannot process.
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
    // Records the processing state (only while active); always kResultOk.
    tresult PLUGIN_API setProcessing(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;
    uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return kNoTail; }

    OBJ_METHODS(AudioEffect, Component)
    DEFINE_INTERFACES
        DEF_INTERFACE(IAudioProcessor)
    END_DEFINE_INTERFACES(Component)
    REFCOUNT_METHODS(Component)

protected:
    ProcessSetup processSetup;

private:
    bool mInitialized = false;
    bool mActive = false;
    bool mProcessing = false;
};
}  // namespace Steinberg::Vst
