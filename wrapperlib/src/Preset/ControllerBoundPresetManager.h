#pragma once
// The library-backed preset manager in the shape the edit controller holds its preset manager.

#include "Preset/PresetManager.h"
#include "VST3/ControllerPresetManager.h"

#include <string>

namespace Velmara
{
namespace WrapperLib
{
class ControllerBoundPresetManager : public PresetManager, public IControllerPresetManager
{
public:
    using PresetManager::PresetManager;

    void SetPresetRootFolder(std::string const& folder) override { mPresetFolder = folder; }
    void RefreshLibraryCache() override { PresetManager::RefreshLibraryCache(); }
    void ModifyParameter(unsigned id) override { PresetManager::ModifyParameter(id); }
    void SetCurrentPreset(JuceVelmaraLib::PresetDataId const& id) override { PresetManager::SetCurrentPreset(id); }
    JuceVelmaraLib::PresetDataId GetCurrentPresetId() const override { return mCurrentState.mData.mId; }
    void PushOnCurrentState(JuceVelmaraLib::PresetData const& preset) override
    {
        PresetManager::PushOnCurrentState(preset);
    }
    JuceVelmaraLib::PresetData CurrentPresetData() const override
    {
        JuceVelmaraLib::PresetData data;
        data.mId = mCurrentState.mData.mId;
        data.mMode = mCurrentState.mData.mMode;
        data.mChildren = mCurrentState.mData.mChildren;
        return data;
    }

    // Host states go through this manager's own wrapper, so its loading flag ("PresetLoading")
    // and single-state rule apply to them.
    bool LoadState(IParametersModifier&, JuceVelmaraLib::PresetData const& preset, uint32_t selection) override
    {
        PresetParamWrapper& wrapper = Wrapper();
        wrapper.SetFlags((wrapper.GetFlags() & ~PresetParamWrapper::kFlagSetMask) | selection);
        wrapper.SetControllerId(kControllerIdState);
        return wrapper.LoadAllParametersFromPreset(preset);
    }
    // The current preset (identity, mode, parts) with the live values of the selection.
    JuceVelmaraLib::PresetData SaveState(IParametersModifier&, uint32_t selection) override
    {
        Wrapper().SetFlags(selection);
        return Wrapper().LoadAllParametersIntoPreset();
    }
};
}  // namespace WrapperLib
}  // namespace Velmara
