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
};
}  // namespace WrapperLib
}  // namespace Velmara
