#pragma once
// The plug-in core's preset manager and parameter wrapper: presets bound to the parameter
// values of an IParametersModifier through the parameter descriptors.

#include "Params/ControllerId.h"
#include "Params/ParamValue.h"
#include "Preset/IPresetManager.h"
#include "Preset/IPresetParamWrapper.h"
#include "VelmaraProcessor/IParametersModifier.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
class ParameterDescriptor;

extern const char* const kSoundDesignModeFile;  // "sounddesignmode.txt"

class PresetParamWrapper : public JuceVelmaraLib::IPresetParamWrapper
{
public:
    // The low 7 bits of the flag word are the descriptor flags a parameter must all carry.
    static constexpr uint64_t kFlagSetMask = 0x7F;

    PresetParamWrapper(JuceVelmaraLib::IPresetManager& manager, IParametersModifier& modifier);

    void ResetFlags() override;
    void UpdateFlagsToLoadState() override;
    void UpdateFlagsToLoadPreset() override;
    void UpdateFlagsToSaveInPreset() override;
    bool CopyValue_PresetToParam(const JuceVelmaraLib::PresetData& preset, unsigned id) override;
    void CopyValue_ParamToPreset(JuceVelmaraLib::PresetData& preset, unsigned id) override;
    std::string GetParamName(unsigned id) const override;
    int GetParamSingleId(unsigned id) const override;
    ParamList GetParamList() const override;

    // The whole flag word and the controller id every written value carries.
    uint64_t GetFlags() const { return mFlags; }
    void SetFlags(uint64_t flags) { mFlags = flags; }
    ControllerId GetControllerId() const { return mControllerId; }
    void SetControllerId(ControllerId id) { mControllerId = id; }

private:
    void SelectFlags(uint64_t flagSet, ControllerId id);
    bool LeftOutInSingleState(unsigned id) const;
    // Writes an internal value; false (logged) when the parameter does not hold it afterwards.
    bool ApplyInternal(const ParameterDescriptor& descriptor, unsigned id, unsigned size, const void* data);

    IParametersModifier& mModifier;
    uint64_t mFlags = 0;
    ControllerId mControllerId = kControllerIdState;
};

// What the manager uses of the edit controller it is bound to.
class IPresetManagerController
{
public:
    virtual bool GetOptionalParamId(std::string const& name, unsigned& id) const = 0;
    virtual bool SetParamFromX(ControllerId cid, unsigned id, ParamValue const& value, bool unused) = 0;

protected:
    ~IPresetManagerController() = default;
};

class PresetManager : public JuceVelmaraLib::IPresetManager
{
public:
    // Sound-design mode is on for the manager's life when "sounddesignmode.txt" is found in the
    // resource folders. The controller (not owned) is optional.
    explicit PresetManager(IParametersModifier& modifier, IPresetManagerController* controller = nullptr);
    // The same, looking for the marker file in `markerFolders` only.
    PresetManager(IParametersModifier& modifier, IPresetManagerController* controller,
                  std::vector<std::string> const& markerFolders);
    ~PresetManager() override;

    bool IsSoundDesignModeActive() override { return mSoundDesign; }
    bool IsLoadingPreset() override { return mLoading; }
    // With a controller: also sets its optional parameter "PresetLoading" to 1 or 0.
    void SetLoadingPreset(bool loading) override;
    bool IsSingleState() const override { return mSingleState; }
    void SetSingleState(bool single) override { mSingleState = single; }
    // With a controller: also sets its optional parameter "PresetMode" to the mode x 0.5.
    void SetCurrentPreset(const JuceVelmaraLib::PresetDataId& id) override;
    // With a controller: the loading flag is raised around the load.
    bool Load(const JuceVelmaraLib::PresetData& preset) override;
    // With a controller: its optional parameter "BuildNumber" is set first.
    bool Save(const JuceVelmaraLib::PresetData& preset) override;

    // The current state's part ids become those of `preset` (used when a host state is restored).
    void PushOnCurrentState(const JuceVelmaraLib::PresetData& preset);

    PresetParamWrapper& Wrapper() { return *mWrapper; }

private:
    void MakeWrapper(IParametersModifier& modifier);
    void SetOptional(const char* name, float value, ControllerId cid);

    IPresetManagerController* mController = nullptr;
    PresetParamWrapper* mWrapper = nullptr;
    bool mSoundDesign = false;
    bool mLoading = false;
    bool mSingleState = false;
};

// Host state through a manager made for the call: no controller, a new current preset, and a
// wrapper that selects the parameters carrying every bit of `selection` and writes with
// kControllerIdState.
// The selected parameters' live values in a new preset.
JuceVelmaraLib::PresetData LoadStateParametersIntoPreset(IParametersModifier& modifier, uint32_t selection);
// Sets the selected parameters from `preset`; those it lacks take their defaults.
bool LoadStateParametersFromPreset(IParametersModifier& modifier, const JuceVelmaraLib::PresetData& preset,
                                   uint32_t selection);
}  // namespace WrapperLib
}  // namespace Velmara
