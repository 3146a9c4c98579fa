// The host's MIDI controller mapping and MIDI learn's assignments (controller values on the
// helper parameters are routed by ControllerMidiLearn).

#include "VST3/BaseController.h"

#include "Log.h"
#include "MIDIUtils.h"
#include "Params/InternalParamIds.h"
#include "VST3/MidiControllerMapping.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "WrapperLog.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cmath>
#include <memory>

using namespace Steinberg;

namespace Velmara
{
namespace WrapperLib
{
namespace
{
// Also what a stored id of -1 becomes when cast to unsigned, so both spellings of "no parameter"
// compare equal.
constexpr unsigned kNoParam = 0xFFFFFFFFu;

ParameterDescriptors const& Registry()
{
    return *ParameterDescriptors::getInstance();
}

// The parameter id a float value holds; kNoParam for -1, negative or non-finite values.
unsigned IdFromFloat(float value)
{
    // Converting a float outside the unsigned range is undefined behaviour, so the range is
    // checked first; the upper limit is 2 to the power 32. A value of 12.0 gives id 12, while -1.0
    // and NaN give kNoParam.
    if (!std::isfinite(value) || value < 0.0f || value >= 4294967296.0f)
        return kNoParam;
    return static_cast<unsigned>(value);
}
}  // namespace

tresult PLUGIN_API BaseController::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                               Vst::CtrlNumber midiControllerNumber,
                                                               Vst::ParamID& id)
{
    VLOG_INFO("midi", "BaseController::getMidiControllerAssignment : Move a midi controller");
    DrainEngineFeedback();
    ParameterDescriptors const& registry = Registry();
    // The reserved table is asked before the range check below because VST3 also numbers
    // aftertouch (128) and pitch bend (129) as controllers, which that check would refuse. A
    // reserved answer is the same for every channel.
    if (busIndex == 0)
    {
        auto const reserved = registry.ReservedMidiControllers().find(midiControllerNumber);
        // Only a host parameter may be answered: the host refuses ids it does not know.
        if (reserved != registry.ReservedMidiControllers().end() && !InternalParamIds::IsInternalParam(reserved->second)
            && const_cast<Vst::ParameterContainer&>(parameters).getParameter(reserved->second) != nullptr)
        {
            id = reserved->second;
            return kResultOk;
        }
        VLOG_INFO("midi",
                  "BaseController::getMidiControllerAssignment : VST reserved not defined in parameter for steinberg id",
                  midiControllerNumber);
    }
    if (midiControllerNumber < 0 || midiControllerNumber > 127 || channel < 0 || channel > 15)
        return kResultFalse;
    uint32_t const first = registry.FirstMIDIHelper();
    if (first == ParameterDescriptors::kNoMidiHelper)
        return kResultFalse;
    // The helpers lie channel after channel from the first one: controller 7 on channel 2 is the
    // first id plus two full channel blocks plus 7. The bus plays no part in it.
    uint32_t const helper = first + static_cast<uint32_t>(channel) * ParameterDescriptors::kMidiHelperControllers
                            + static_cast<uint32_t>(midiControllerNumber);
    // The computed id is answered only when the host has a parameter for it.
    if (!parameters.getParameter(helper))
        return kResultFalse;
    id = helper;
    return kResultOk;
}

bool BaseController::SelectBankViaCC(int controller, float) const
{
    // The controller number alone decides; the value is ignored and nothing is changed here.
    return MidiControllerMapping::IsBankSelect(controller);
}

void BaseController::MIDICCAssignmentParamChanged(int controller, int channel)
{
    BaseParameter* selectedParam = FindBaseParameter(InternalParamIds::kParamIdSelectedForMidiCCAssignment);
    if (!selectedParam)
        return;
    ParamValue const& selectedValue = selectedParam->GetParamValue();
    // SetLastSelectedParameterId writes the selection as a float, so that is the form expected
    // here.
    if (!selectedValue.IsFloat())
    {
        if (selectedValue.GetDataSize() != 4)
            VLOG_DEBUG("midi", "MIDICCAssignmentParamChanged - current id selected has a size which is different of 4");
        // A byte value never names the selection.
        return;
    }
    unsigned const selected = IdFromFloat(selectedValue.GetFloat());
    // A stored selection is not enough: assign mode must be on at the moment the controller moves,
    // and a derived class may refuse the controller.
    if (selected == kNoParam || !IsMIDIAssignModeOn() || !CanMidiCcBeAssigned(controller, channel))
        return;

    int assignedCc = -1;
    int assignedChannel = -1;
    GetMIDICCAssigned(selected, assignedCc, assignedChannel);
    // A moving controller sends many values. Once the first has made the assignment, the rest end
    // here without storing the configuration or asking for a host restart again.
    if (controller == assignedCc && channel == assignedChannel)
        return;
    // Keeps one controller per parameter. Say parameter 40 is on CC 7 and parameter 12 on CC 10:
    // learning 12 with CC 7 releases 40, then releases CC 10, then assigns CC 7 to 12. The last
    // step would overwrite the entry of 40 anyway, but the release also announces that 40 lost its
    // controller.
    unsigned const holder = GetMidiCCParamId(controller, channel);
    if (holder != kNoParam && holder != selected)
        SetMIDICCAssigned(holder, -1, -1);
    // Without this the old entry would stay in use and two controllers would name the same
    // parameter, of which GetMIDICCAssigned reports just the first.
    if (assignedCc != -1)
        SetMIDICCAssigned(selected, -1, -1);
    SetMIDICCAssigned(selected, controller, channel);
}

void BaseController::SetLastSelectedParameterId(unsigned id, bool forget, void* component)
{
    ParameterDescriptor const& descriptor = Registry().GetDescriptor(id);
    if (!descriptor.mMidiAssignable)
        return;
    if (InternalParamIds::IsInternalParam(id))
    {
        VLOG_ERROR("midi",
                   "SetLastSelectedParameterId::Framework does not allow to perform MIDI assignement on a internal parameter ",
                   descriptor.mName);
        return;
    }
    if (!IsMIDIAssignModeOn())
        return;
    // Forgetting acts at once on the given parameter; it neither changes the selection for
    // learning nor opens the dialog.
    if (forget)
    {
        SetMIDICCAssigned(id, -1, -1);
        return;
    }
    // The id travels as a float and is turned back by IdFromFloat. Whole numbers up to 16,777,216
    // survive that exactly.
    SetParamFromX(kControllerIdInternal, InternalParamIds::kParamIdSelectedForMidiCCAssignment,
                  ParamValue(static_cast<float>(id)), false);
    ShowParamMidiConfigDialog(id, component);
}

bool BaseController::IsMIDIAssignModeOn() const
{
    // A missing mode parameter counts as off.
    BaseParameter* mode = FindBaseParameter(InternalParamIds::kParamIdMidiAssign);
    // GetFloat records a non-float value and gives 0.
    return mode && mode->GetParamValue().GetFloat() > 0.0f;
}

void BaseController::GetMIDICCAssigned(unsigned id, int& controller, int& channel) const
{
    // Set before the search, so -1 and -1 is the answer when no entry matches.
    controller = -1;
    channel = -1;
    MidiAssignmentConfig const& config = GetCurrentMidiConfig();
    for (int ch = 0; ch < MidiAssignmentConfig::kNbChannels; ++ch)
        for (int cc = 0; cc < MidiAssignmentConfig::kNbControllersPerChannel; ++cc)
        {
            MidiAssignment const& entry = config.EntryAt(ch * MidiAssignmentConfig::kNbControllersPerChannel + cc);
            // Forgetting an assignment clears the in-use mark but leaves the id in the entry, so
            // the id must not be trusted without the mark. The first match wins, lowest channel
            // first, then lowest controller.
            if (entry.mInUse && entry.mParamId == static_cast<int32_t>(id))
            {
                controller = cc;
                channel = ch;
                return;
            }
        }
}

unsigned BaseController::GetMidiCCParamId(int controller, int channel) const
{
    MidiAssignment const* entry = GetCurrentMidiConfig().GetEntry(controller, channel);
    return entry && entry->mInUse ? static_cast<unsigned>(entry->mParamId) : kNoParam;
}

bool BaseController::CanMidiCcBeAssigned(int, int) const
{
    // Asked by the learn path before it assigns; SetMIDICCAssigned itself does not consult it.
    return true;
}

void BaseController::SetMIDICCRelative(bool relative, int controller, int channel)
{
    // The current configuration is read-only here, so a copy is changed and then stored under the
    // same name.
    auto config = std::make_unique<MidiAssignmentConfig>(GetCurrentMidiConfig());
    MidiAssignment* entry = config->GetEntry(controller, channel);
    if (!entry)
        return;
    entry->mRelative = relative ? 1 : 0;
    std::string const name = GetCurrentMidiConfigName();
    config->SetName(name);
    // Stored directly rather than through StoreAssignmentChange: the controller still drives the
    // same parameter, so no assignment change is announced and no host restart is asked for.
    UpdateOrCreateMidiConfigWithName(name, *config);
}

bool BaseController::SetMIDICCAssigned(unsigned id, int controller, int channel)
{
    VLOG_INFO("midi", "BaseController::SetMIDICCAssigned [CC ", controller, ",Ch", channel, "]");
    if (InternalParamIds::IsInternalParam(id))
    {
        VLOG_ERROR("midi",
                   "SetMIDICCAssigned::Framework does not allow to perform MIDI assignement on a internal parameter ",
                   Registry().GetDescriptor(id).mName);
        return false;
    }
    auto config = std::make_unique<MidiAssignmentConfig>(GetCurrentMidiConfig());
    // A controller of -1 means forget, whatever the channel; the entry to clear is found from the
    // parameter.
    if (controller == -1)
    {
        int assignedCc = -1;
        int assignedChannel = -1;
        GetMIDICCAssigned(id, assignedCc, assignedChannel);
        // The position comes from the current configuration, but the entry is taken from the copy,
        // which has the same layout.
        MidiAssignment* entry = assignedCc == -1 ? nullptr : config->GetEntry(assignedCc, assignedChannel);
        // Nothing to forget: no change, nothing to tell.
        if (!entry)
            return true;
        entry->mInUse = 0;
        StoreAssignmentChange(*config, id);
        return true;
    }
    // GetEntry's result is used below without a null test, which relies on both indices being in
    // range.
    if (controller < 0 || controller >= MidiAssignmentConfig::kNbControllersPerChannel || channel < 0
        || channel >= MidiAssignmentConfig::kNbChannels)
    {
        WRAPPER_FAILED_CHECK_TEXT(false, "false", "internal");
        return false;
    }
    MidiAssignment* entry = config->GetEntry(controller, channel);
    // Other entries naming this parameter are left as they are; a caller that wants a single
    // controller releases the old one first, as MIDI learn does.
    entry->mInUse = 1;
    entry->mParamId = static_cast<int32_t>(id);
    // Each new assignment starts as absolute over the full range, so SetMIDICCRelative has to be
    // called after this, not before.
    entry->mRelative = 0;
    entry->mMin = MIDIUtils::DenormalizeMIDINote(0.0f);
    entry->mMax = MIDIUtils::DenormalizeMIDINote(1.0f);
    StoreAssignmentChange(*config, id);
    return true;
}

void BaseController::StoreAssignmentChange(MidiAssignmentConfig& config, unsigned paramId)
{
    // With no current configuration this stores one under the empty name, which is then the
    // current one.
    std::string const name = GetCurrentMidiConfigName();
    // The name inside the configuration is kept equal to the one it is stored under.
    config.SetName(name);
    UpdateOrCreateMidiConfigWithName(name, config);
    // Sent after the configuration is stored, so a listener that looks up the assignment finds the
    // new state. The value is the id of the parameter whose assignment changed.
    SetParamFromX(kControllerIdInternal, InternalParamIds::kParamIdMidiAssignmentChanged,
                  ParamValue(static_cast<float>(paramId)), false);
    // Asked for later on the UI thread, once for a burst of changes: a learn may come from
    // inside a host's value delivery, which the restart must not re-enter.
    mUiWork.RequestRestart(Vst::kMidiCCAssignmentChanged);
}
}  // namespace WrapperLib
}  // namespace Velmara
