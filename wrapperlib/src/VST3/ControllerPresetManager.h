#pragma once
// What the edit controller needs of its preset manager. The library-backed preset manager
// binds here; until one is set, CurrentPresetState keeps the current preset identity, its part
// identities and the modified mark.

#include "Preset/PresetData.h"
#include "Preset/PresetManager.h"
#include "VelmaraProcessor/IParametersModifier.h"

#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
class IControllerPresetManager
{
public:
    virtual ~IControllerPresetManager() = default;
    virtual void SetPresetRootFolder(std::string const& folder) = 0;
    virtual void RefreshLibraryCache() = 0;
    // A value saved in presets changed: the current preset is now modified.
    virtual void ModifyParameter(unsigned id) = 0;
    virtual void SetCurrentPreset(JuceVelmaraLib::PresetDataId const& id) = 0;
    virtual JuceVelmaraLib::PresetDataId GetCurrentPresetId() const = 0;
    // The current state's part identities become those of `preset`.
    virtual void PushOnCurrentState(JuceVelmaraLib::PresetData const& preset) = 0;
    // The current preset: identity, mode and part identities.
    virtual JuceVelmaraLib::PresetData CurrentPresetData() const = 0;

    // Host state: applies the parameters of `selection` from the archive; false when a value
    // could not be applied.
    virtual bool LoadState(IParametersModifier& modifier, JuceVelmaraLib::PresetData const& preset,
                           uint32_t selection)
    {
        return LoadStateParametersFromPreset(modifier, preset, selection);
    }
    // Host state: the current preset with the live values of the parameters of `selection`.
    virtual JuceVelmaraLib::PresetData SaveState(IParametersModifier& modifier, uint32_t selection)
    {
        JuceVelmaraLib::PresetData preset = LoadStateParametersIntoPreset(modifier, selection);
        JuceVelmaraLib::PresetData const current = CurrentPresetData();
        preset.mId = current.mId;
        preset.mMode = current.mMode;
        preset.mChildren = current.mChildren;
        return preset;
    }
};

class CurrentPresetState : public IControllerPresetManager
{
public:
    void SetPresetRootFolder(std::string const& folder) override { mRoot = folder; }
    void RefreshLibraryCache() override {}
    void ModifyParameter(unsigned id) override
    {
        mModified = true;
        mLastModifiedId = id;
    }
    void SetCurrentPreset(JuceVelmaraLib::PresetDataId const& id) override
    {
        mCurrent = id;
        mParts.clear();
        mMode = JuceVelmaraLib::PresetData::kModeSingle;
        mModified = false;
    }
    JuceVelmaraLib::PresetDataId GetCurrentPresetId() const override { return mCurrent; }
    // Without a library to give the mode, the mode comes with the parts.
    void PushOnCurrentState(JuceVelmaraLib::PresetData const& preset) override
    {
        mParts = preset.mChildren;
        mMode = preset.mMode;
    }
    JuceVelmaraLib::PresetData CurrentPresetData() const override
    {
        JuceVelmaraLib::PresetData data;
        data.mId = mCurrent;
        data.mMode = mMode;
        data.mChildren = mParts;
        return data;
    }

    bool IsModified() const { return mModified; }
    void ClearModified() { mModified = false; }
    std::vector<JuceVelmaraLib::PresetDataId> const& Parts() const { return mParts; }
    std::string const& Root() const { return mRoot; }

private:
    std::string mRoot;
    JuceVelmaraLib::PresetDataId mCurrent;
    std::vector<JuceVelmaraLib::PresetDataId> mParts;
    JuceVelmaraLib::PresetData::Mode mMode = JuceVelmaraLib::PresetData::kModeSingle;
    bool mModified = false;
    unsigned mLastModifiedId = 0;
};
}  // namespace WrapperLib
}  // namespace Velmara
