/*
 * Moves values between presets, which key them by parameter name, and live parameters, which are
 * reached by id through an IParametersModifier. The wrapper picks parameters by descriptor flags
 * and converts each value, with host parameters kept as floats and internal ones as text. The
 * manager owns the wrapper through its base class, tracks loading and single state, and mirrors
 * some of that state to optional controller parameters. The two free functions at the end build a
 * short-lived manager to copy a chosen set of parameters in one direction.
 */
#include "Preset/PresetManager.h"

#include "Log.h"
#include "Params/InternalParamIds.h"
#include "Resources.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
const char* const kSoundDesignModeFile = "sounddesignmode.txt";

using JuceVelmaraLib::PresetData;
using JuceVelmaraLib::PresetDataId;

namespace
{
const char* const kCategory = "preset";

// Takes internal and host ids alike; the returned reference belongs to the shared descriptor
// table.
const ParameterDescriptor& Descriptor(unsigned id)
{
    return ParameterDescriptors::getInstance()->GetDescriptor(id);
}

// The leading number of `text` (spaces before it allowed), locale-free; false when there is none.
bool ParseFloat(const std::string& text, float& value)
{
    // from_chars skips neither spaces nor a plus sign, so both are stepped over by hand. Text
    // after the number is ignored: " +0.5 dB" gives 0.5.
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin != end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    if (begin != end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, value);
    // A number outside the float range, such as "1e99", also counts as a failure.
    return result.ec == std::errc() && result.ptr != begin;
}

std::string FixedSix(float value)
{
    // Large enough for any finite float: sign, 39 integer digits, point and 6 decimals make 47
    // characters. to_chars writes no terminating zero, hence the string built from a pointer range
    // below.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";
    return std::string(buffer, result.ptr);
}
}  // namespace

// ---- wrapper -----------------------------------------------------------------------------------

PresetParamWrapper::PresetParamWrapper(JuceVelmaraLib::IPresetManager& manager, IParametersModifier& modifier)
    : IPresetParamWrapper(manager), mModifier(modifier)
{
}

void PresetParamWrapper::SelectFlags(uint64_t flagSet, ControllerId id)
{
    // Replaces the low 7 bits and keeps the higher ones: 0x181 with a flagSet of 0x04 becomes
    // 0x184.
    mFlags = (mFlags & ~kFlagSetMask) | (flagSet & kFlagSetMask);
    mControllerId = id;
}

// Leaves the controller id and the higher bits alone. With the low bits at zero, GetParamList
// returns an empty list.
void PresetParamWrapper::ResetFlags()
{
    mFlags &= ~kFlagSetMask;
}

void PresetParamWrapper::UpdateFlagsToLoadState()
{
    SelectFlags(kSavedInState, kControllerIdState);
}

void PresetParamWrapper::UpdateFlagsToLoadPreset()
{
    SelectFlags(kSavedInPreset, kControllerIdPreset);
}

// The same selection as for loading a preset, so saving and loading cover the same parameters.
void PresetParamWrapper::UpdateFlagsToSaveInPreset()
{
    SelectFlags(kSavedInPreset, kControllerIdPreset);
}

// This name is also the key under which the CopyValue methods store and find the value in a
// preset.
std::string PresetParamWrapper::GetParamName(unsigned id) const
{
    return Descriptor(id).mName;
}

int PresetParamWrapper::GetParamSingleId(unsigned id) const
{
    return Descriptor(id).mSingleId;
}

// Internal parameters come first, then host parameters, each group in descriptor order. A
// descriptor must carry all selected bits: for a selection of 0x06, flags 0x07 match and 0x02 do
// not.
PresetParamWrapper::ParamList PresetParamWrapper::GetParamList() const
{
    ParamList list;
    const uint32_t flagSet = static_cast<uint32_t>(mFlags & kFlagSetMask);
    // Without this exit an empty selection would match every descriptor, since (flags & 0) == 0
    // holds for all of them.
    if (flagSet == 0)
        return list;
    const auto* descriptors = ParameterDescriptors::getInstance();
    const auto& internals = descriptors->InternalParamDescriptors();
    // An internal parameter's id is derived from its index by InternalId, while a host parameter's
    // index is its id.
    for (uint32_t i = 0; i < internals.size(); ++i)
        if ((internals[i].mFlags & flagSet) == flagSet)
            list.push_back(InternalParamIds::InternalId(i));
    const auto& hosts = descriptors->VstParamDescriptors();
    for (uint32_t i = 0; i < hosts.size(); ++i)
        if ((hosts[i].mFlags & flagSet) == flagSet)
            list.push_back(i);
    return list;
}

// Parameters with a single id above zero are skipped by both copy directions while the manager is
// in single state.
bool PresetParamWrapper::LeftOutInSingleState(unsigned id) const
{
    return mPresetManager.IsSingleState() && Descriptor(id).mSingleId > 0;
}

bool PresetParamWrapper::ApplyInternal(const ParameterDescriptor& descriptor, unsigned id, unsigned size,
                                       const void* data)
{
    if (mModifier.SetInternalValue(id, size, data, mControllerId))
        return true;
    // A value that was stored but could not be passed on (to the host or the processor) is
    // applied; one that was refused is not.
    unsigned liveSize = 0;
    const void* live = nullptr;
    // A refused set is checked against the live bytes. If size and content already equal the
    // requested value, the parameter holds it and the call counts as a success.
    mModifier.GetInternalParamDataAndSize(id, liveSize, live);
    if (live != nullptr && liveSize == size && (size == 0 || std::memcmp(live, data, size) == 0))
        return true;
    VLOG_ERROR(kCategory, "could not apply the value of param ", descriptor.mName, " (", size, " bytes, the param holds ",
               descriptor.mDefaultValue.GetDataSize(), ")");
    return false;
}

// Returns true for a parameter left out in single state, since skipping it is no failure. A name
// the preset lacks resets the parameter to its descriptor's start or default value instead of
// leaving the live value in place.
bool PresetParamWrapper::CopyValue_PresetToParam(const PresetData& preset, unsigned id)
{
    if (LeftOutInSingleState(id))
        return true;
    const ParameterDescriptor& descriptor = Descriptor(id);
    if (!InternalParamIds::IsInternalParam(id))
    {
        const auto found = preset.mVstValues.find(descriptor.mName);
        const float value = found != preset.mVstValues.end() ? found->second : descriptor.HostStartValue();
        mModifier.SetVstValue(id, value, mControllerId);
        return true;
    }
    const auto found = preset.mInternalValues.find(descriptor.mName);
    if (found == preset.mInternalValues.end())
    {
        if (descriptor.mDefaultValue.IsFloat())
        {
            // A local copy, because ApplyInternal needs the address of the bytes.
            const float value = descriptor.mDefaultValue.GetFloat();
            return ApplyInternal(descriptor, id, sizeof(float), &value);
        }
        return ApplyInternal(descriptor, id, static_cast<unsigned>(descriptor.mDefaultValue.GetDataSize()),
                             descriptor.mDefaultValue.GetData());
    }
    const std::string& text = found->second;
    if (descriptor.mDefaultValue.IsFloat())
    {
        float value = -1.0f;
        if (!ParseFloat(text, value))
        {
            VLOG_ERROR(kCategory, "error when loading param ", descriptor.mName,
                       " of type float but with default value ", text);
            // Text without a usable number does not stop the load; -1 is written in its place.
            value = -1.0f;
        }
        return ApplyInternal(descriptor, id, sizeof(float), &value);
    }
    // The parameter's data size: the text zero-padded when shorter, cut when longer (a text
    // that fills the size is saved without a terminating zero).
    const std::size_t size = descriptor.mDefaultValue.GetDataSize();
    if (text.size() > size)
        VLOG_WARNING(kCategory, "the value of param ", descriptor.mName, " has ", text.size(),
                     " bytes and is cut to its size ", size);
    // At least one byte, so that data() is a valid pointer for a parameter of size 0;
    // ApplyInternal is still given the real size. For a size of 8, the text "abc" is followed by
    // five zero bytes.
    std::vector<char> bytes(std::max<std::size_t>(size, 1), '\0');
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), size));
    return ApplyInternal(descriptor, id, static_cast<unsigned>(size), bytes.data());
}

// The counterpart of CopyValue_PresetToParam. A parameter that is left out or cannot be read gets
// no entry here, and a preset without an entry yields the default when it is loaded.
void PresetParamWrapper::CopyValue_ParamToPreset(PresetData& preset, unsigned id)
{
    if (LeftOutInSingleState(id))
        return;
    const ParameterDescriptor& descriptor = Descriptor(id);
    if (!InternalParamIds::IsInternalParam(id))
    {
        preset.mVstValues[descriptor.mName] = mModifier.GetVstParameterValue(id);
        return;
    }
    if (descriptor.mDefaultValue.IsFloat())
    {
        unsigned size = 0;
        const void* data = nullptr;
        mModifier.GetInternalParamDataAndSize(id, size, data);
        // The size must match exactly before the bytes may be read as a float.
        if (data == nullptr || size != sizeof(float))
        {
            VLOG_ERROR(kCategory, "can not store the float param ", descriptor.mName, " : its value has ", size,
                       " bytes");
            return;
        }
        float value = 0;
        // Copied bytewise, since the untyped pointer gives no promise about alignment.
        std::memcpy(&value, data, sizeof(float));
        // Six fixed decimals with a point in any locale, so 0.5 is stored as "0.500000" and
        // ParseFloat can read it back.
        preset.mInternalValues[descriptor.mName] = FixedSix(value);
        return;
    }
    std::string text;
    if (mModifier.GetInternalParamValue(id, text))
        preset.mInternalValues[descriptor.mName] = text;
}

// ---- manager -----------------------------------------------------------------------------------

PresetManager::PresetManager(IParametersModifier& modifier, IPresetManagerController* controller)
    : mController(controller)
{
    MakeWrapper(modifier);
    std::string marker;
    mSoundDesign = Resources::getInstance()->GetAbsolutePath(kSoundDesignModeFile, marker);
    if (mSoundDesign)
        VLOG_NOTICE(kCategory, "sound design mode is active : ", marker);
}

PresetManager::PresetManager(IParametersModifier& modifier, IPresetManagerController* controller,
                             std::vector<std::string> const& markerFolders)
    : mController(controller)
{
    MakeWrapper(modifier);
    std::string marker;
    mSoundDesign = Resources::FindInFolders(markerFolders, kSoundDesignModeFile, marker);
    if (mSoundDesign)
        VLOG_NOTICE(kCategory, "sound design mode is active : ", marker);
}

void PresetManager::MakeWrapper(IParametersModifier& modifier)
{
    // The raw pointer is taken before ownership moves to the base class; it gives Wrapper() access
    // to the derived type without a cast.
    auto wrapper = std::make_unique<PresetParamWrapper>(*this, modifier);
    mWrapper = wrapper.get();
    SetPresetParamWrapper(std::move(wrapper));
}

PresetManager::~PresetManager()
{
    // The wrapper holds a reference to this manager, so it is released here, before the base class
    // destructor runs.
    mPresetParamWrapper.reset();
    mWrapper = nullptr;
}

// Does nothing without a controller or when the controller does not know the name, so callers need
// no check of their own.
void PresetManager::SetOptional(const char* name, float value, ControllerId cid)
{
    unsigned id = 0;
    if (mController != nullptr && mController->GetOptionalParamId(name, id))
        mController->SetParamFromX(cid, id, ParamValue(value), false);
}

void PresetManager::SetLoadingPreset(bool loading)
{
    // Set before the controller is told, so that code called from there already sees the new state
    // through IsLoadingPreset.
    mLoading = loading;
    SetOptional(InternalParamIds::kParamPresetLoading, loading ? 1.0f : 0.0f, kControllerIdInternal);
}

void PresetManager::SetCurrentPreset(const PresetDataId& id)
{
    // The base call comes first because the mode sent below is read from the current state it
    // leaves behind. A mode value of 1 is sent as 0.5 and 2 as 1.0.
    IPresetManager::SetCurrentPreset(id);
    SetOptional(InternalParamIds::kParamPresetMode, static_cast<float>(mCurrentState.mData.mMode) * 0.5f,
                kControllerIdPreset);
}

bool PresetManager::Load(const PresetData& preset)
{
    // Without a controller the loading flag is not raised at all.
    if (mController == nullptr)
        return IPresetManager::Load(preset);
    SetLoadingPreset(true);
    // Lowers the flag on every way out, including an exception from the base load. It is destroyed
    // after the return value has been computed, so the flag stays up for the whole load.
    struct Lower
    {
        PresetManager& manager;
        ~Lower() { manager.SetLoadingPreset(false); }
    } lower{*this};
    return IPresetManager::Load(preset);
}

bool PresetManager::Save(const PresetData& preset)
{
    SetOptional(InternalParamIds::kParamBuildNumber, 0.00009f, kControllerIdInternal);
    return IPresetManager::Save(preset);
}

void PresetManager::PushOnCurrentState(const PresetData& preset)
{
    // The current state itself may be passed in; there is nothing to copy then.
    if (&preset == &mCurrentState.mData)
        return;
    // Only the child list is taken over; the rest of the current state stays as it is.
    mCurrentState.mData.mChildren = preset.mChildren;
}

namespace
{
// No sound-design lookup: it only matters to saves in the library.
class StatePresetManager : public PresetManager
{
public:
    StatePresetManager(IParametersModifier& modifier, uint32_t selection) : PresetManager(modifier, nullptr, {})
    {
        // Sets the whole flag word directly and leaves the controller id at its initial
        // kControllerIdState. GetParamList looks at the low 7 bits only, so higher bits in
        // selection do not narrow the list.
        Wrapper().SetFlags(selection);
    }
};
}  // namespace

PresetData LoadStateParametersIntoPreset(IParametersModifier& modifier, uint32_t selection)
{
    // The wrapper refers to this manager and the modifier, so both must live until the call below
    // has returned.
    StatePresetManager manager(modifier, selection);
    return manager.Wrapper().LoadAllParametersIntoPreset();
}

bool LoadStateParametersFromPreset(IParametersModifier& modifier, const PresetData& preset, uint32_t selection)
{
    StatePresetManager manager(modifier, selection);
    return manager.Wrapper().LoadAllParametersFromPreset(preset);
}
}  // namespace WrapperLib
}  // namespace Velmara
