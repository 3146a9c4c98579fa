/*
 * Keeps the bus lists, the life-cycle flags and the processing set-up that a derived processor
 * builds on, and passes the life-cycle calls on to Component. The order is initialize,
 * setActive(true), setProcessing(true), then the same way back; three flags record how far a host
 * has come, and leaving an outer state also clears the states inside it. Buses go into the lists
 * inherited from Component and are looked up by position, so the order in which they are added is
 * their index.
 */
#include "vst3/AudioEffect.h"

namespace Steinberg::Vst
{
namespace
{
// The cast is unchecked: it relies on each list holding only the bus type that its add function
// pushes.
template <typename BusT>
BusT* BusAt(BusList& list, int32 index)
{
    if (index < 0 || index >= static_cast<int32>(list.size()))
        return nullptr;
    return static_cast<BusT*>(list[static_cast<size_t>(index)].get());
}
}  // namespace

AudioEffect::AudioEffect()
{
    // These values hold until setupProcessing replaces the whole structure.
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType type,
                                     int32 flags)
{
    auto* bus = new AudioBus(name, type, flags, arrangement);
    // The false hands the reference from new to the list without adding another, so the returned
    // pointer is valid only while the list holds the bus.
    audioInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType type,
                                      int32 flags)
{
    auto* bus = new AudioBus(name, type, flags, arrangement);
    audioOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* AudioEffect::addEventInput(const TChar* name, int32 channels, BusType type, int32 flags)
{
    auto* bus = new EventBus(name, type, flags, channels);
    eventInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* AudioEffect::addEventOutput(const TChar* name, int32 channels, BusType type, int32 flags)
{
    auto* bus = new EventBus(name, type, flags, channels);
    eventOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* AudioEffect::getAudioInput(int32 index) { return BusAt<AudioBus>(audioInputs, index); }
AudioBus* AudioEffect::getAudioOutput(int32 index) { return BusAt<AudioBus>(audioOutputs, index); }
EventBus* AudioEffect::getEventInput(int32 index) { return BusAt<EventBus>(eventInputs, index); }
EventBus* AudioEffect::getEventOutput(int32 index) { return BusAt<EventBus>(eventOutputs, index); }

tresult PLUGIN_API AudioEffect::initialize(FUnknown* context)
{
    if (mInitialized)
        return kResultFalse;
    const tresult result = Component::initialize(context);
    // The flag is set only on success, so after a failed attempt initialize can be tried again and
    // terminate is still refused.
    if (result == kResultOk)
        mInitialized = true;
    return result;
}

tresult PLUGIN_API AudioEffect::terminate()
{
    if (!mInitialized)
        return kResultFalse;
    // The flags fall before the base call, so they are cleared whatever it answers.
    mProcessing = false;
    mActive = false;
    mInitialized = false;
    return Component::terminate();
}

tresult PLUGIN_API AudioEffect::setActive(TBool state)
{
    if (!mInitialized)
        return kResultFalse;
    if (!state)
    {
        if (!mActive)
            return kResultFalse;
        mProcessing = false;
        mActive = false;
        return Component::setActive(state);
    }
    // Activation while already active is passed on again; only an unmatched deactivation is
    // refused.
    mActive = true;
    return Component::setActive(state);
}

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts)
{
    // Both counts and pointers are checked before any bus is changed, so a refusal leaves all
    // arrangements as they were. Fewer arrangements than buses are accepted, and the remaining
    // buses keep theirs. With one output declared, numOuts 2 is refused, while numIns 0 passes
    // even with null inputs.
    if (numIns < 0 || numOuts < 0 || numIns > static_cast<int32>(audioInputs.size())
        || numOuts > static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;
    for (int32 i = 0; i < numIns; ++i)
        getAudioInput(i)->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        getAudioOutput(i)->setArrangement(outputs[i]);
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement)
{
    // Any direction other than kInput is looked up among the outputs.
    AudioBus* bus = dir == kInput ? getAudioInput(index) : getAudioOutput(index);
    if (!bus)
        return kInvalidArgument;
    arrangement = bus->getArrangement();
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup)
{
    // The call is virtual, so a derived class that accepts more sample sizes widens this check
    // too.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool state)
{
    // Deactivation clears this flag, so processing has to be started again after the next
    // activation.
    mProcessing = mActive && state;
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::process(ProcessData&)
{
    return kResultOk;
}
}  // namespace Steinberg::Vst
