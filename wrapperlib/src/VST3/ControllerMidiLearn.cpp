/*
 * Turns MIDI controller moves, which reach the plug-in as values of hidden helper parameters, into
 * changes of the parameters assigned to them. HelperValue handles the way in: channel filter, bank
 * selection, learning, then the assigned parameter. HostChangedParameter handles the other
 * direction and resets the helper when the host itself moves an assigned parameter.
 */
#include "VST3/ControllerMidiLearn.h"

#include "Log.h"
#include "Params/InternalParamIds.h"
#include "VST3/BaseController.h"
#include "VST3/MidiControllerMapping.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

using namespace Steinberg;

namespace Velmara
{
namespace WrapperLib
{
namespace
{
ParameterDescriptors const& Registry()
{
    return *ParameterDescriptors::getInstance();
}
}  // namespace

bool ControllerMidiLearn::IsHelperId(Vst::ParamID id) const
{
    // The sentinel is tested first, since without helpers the range below would be built on a
    // meaningless start. The range is half open.
    uint32_t const firstHelper = Registry().FirstMIDIHelper();
    return firstHelper != ParameterDescriptors::kNoMidiHelper && id >= firstHelper
           && id < firstHelper + ParameterDescriptors::kMidiHelperCount;
}

tresult ControllerMidiLearn::HelperValue(Vst::ParamID id, Vst::ParamValue value)
{
    ParameterDescriptors const& registry = Registry();
    // The id must have passed IsHelperId, or the unsigned subtraction wraps. Helpers lie channel
    // by channel: with 128 controllers each, index 135 is channel 1, controller 7, both counted
    // from 0.
    uint32_t const index = id - registry.FirstMIDIHelper();
    int const channel = static_cast<int>(index / ParameterDescriptors::kMidiHelperControllers);
    int const cc = static_cast<int>(index % ParameterDescriptors::kMidiHelperControllers);
    VLOG_INFO("midi", "setParamNormalized", "[", __LINE__, "] MidiAssignment Parameter: midi cc ", cc, " chan ",
              channel, " val ", value);
    // The helper keeps the last controller value, as the host sees it.
    mController.Vst::EditControllerEx1::setParamNormalized(id, value);

    if (BaseParameter* channelParam = mController.FindBaseParameter(InternalParamIds::kParamIdMidiChannel))
    {
        int const items = static_cast<int>(registry.GetDescriptor(InternalParamIds::kParamIdMidiChannel).mItemTexts.size());
        ParamValue const& selection = channelParam->GetParamValue();
        // Without channel items or a float selection the filter is skipped and every channel
        // passes.
        if (items >= 1 && selection.IsFloat())
        {
            int const item = MidiControllerMapping::SelectedChannelItem(selection.GetFloat(), items);
            if (!MidiControllerMapping::ChannelEnabled(item, channel))
            {
                VLOG_WARNING("midi", "setParamNormalized", "[", __LINE__, "] MidiChannel not enabled : received = ",
                             channel, " midichannel activated : ", item);
                return kResultOk;
            }
        }
    }

    // A controller that selects a bank is used up here, so it is neither learned nor applied to a
    // parameter.
    if (mController.SelectBankViaCC(cc, static_cast<float>(value)))
    {
        VLOG_NOTICE("midi", " Midi message catch to select a bank ", cc, " chan ", channel, " val ", value);
        return kResultOk;
    }

    // The entry as it is before learning: the value that makes an assignment is not applied.
    MidiAssignment entry;
    if (MidiAssignment const* found = mController.GetCurrentMidiConfig().GetEntry(cc, channel))
        entry = *found;
    mController.MIDICCAssignmentParamChanged(cc, channel);

    // The sign is tested before the cast below, which would turn -1 into 4294967295.
    if (!entry.mInUse || entry.mParamId < 0)
    {
        VLOG_INFO("midi", " Param midi ", id, " not assigned");
        return kResultOk;
    }
    unsigned const target = static_cast<unsigned>(entry.mParamId);
    BaseParameter* targetParam = mController.GetBaseParameter(target);
    if (!targetParam)
        return kResultFalse;
    float scaled = 0.0f;
    if (!MidiControllerMapping::ScaledValue(entry, value, targetParam->GetParamValue(), scaled))
        return kResultFalse;
    mController.SetParamFromX(kControllerIdMidi, target, ParamValue(scaled), false);
    return kResultOk;
}

void ControllerMidiLearn::HostChangedParameter(Vst::ParamID id, Vst::ParamValue value)
{
    ParameterDescriptors const& registry = Registry();
    uint32_t const firstHelper = registry.FirstMIDIHelper();
    // Hosts such as JUCE's hand the plug-in's own edits back: the value a parameter already
    // holds is no change by the host and keeps the controller's helper as it is.
    BaseParameter* current = mController.GetBaseParameter(id);
    // Compared as float because that is how the value is held: 0.1 as a double is not equal to
    // 0.1f, and an echo would look like a change.
    bool const echo = current && current->GetParamValue().IsFloat()
                      && current->GetParamValue().GetFloat() == static_cast<float>(value);
    int cc = -1;
    int channel = -1;
    mController.GetMIDICCAssigned(id, cc, channel);
    // Aftertouch (128) and pitch bend (129) have no helper parameter.
    if (!echo && cc >= 0 && cc < static_cast<int>(ParameterDescriptors::kMidiHelperControllers) && channel >= 0
        && firstHelper != ParameterDescriptors::kNoMidiHelper)
    {
        VLOG_INFO("midi", "setParamNormalized", "[", __LINE__, "] Unassigned param id ", id, " cc ", cc, " chan ",
                  channel);
        // The value -1 lies outside the normalised range 0 to 1, so no controller position can be
        // mistaken for it. GetMidiHelperId counts channels from 1, hence the added one: channel 0
        // with controller 7 asks for (1, 7).
        mController.SetParamFromX(
            kControllerIdInternal,
            registry.GetMidiHelperId(static_cast<uint32_t>(channel) + 1, static_cast<uint32_t>(cc)),
            ParamValue(-1.0f), false);
    }
}
}  // namespace WrapperLib
}  // namespace Velmara
